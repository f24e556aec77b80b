/*
 * Writes the command dump: each line opens the file in the station's temp folder, appends itself
 * and closes it, so no descriptor stays open between lines, and a missing folder or failed open
 * drops the line silently.
 */
#include "command_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win/app_data.h"

namespace goniometer {
namespace {

// Starts off, so nothing is written until SetDumpFlag turns it on.
int g_dump = 0;

// Opened for each line, never through a link planted at the file's path.
int openDump(int extraFlags) {
    std::string folder;
    if (!win::GetStationFolder(win::StationFolder::Temp, true, &folder)) return -1;
    const std::string path = folder + "/TessaryDump.txt";
    // The 0600 mode takes effect only when the file is created.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, 0600);
}

}  // namespace

int DumpFlag() { return g_dump; }
void SetDumpFlag(int on) { g_dump = on; }

void DumpTruncate() {
    if (!g_dump) return;
    const int fd = openDump(O_TRUNC);
    if (fd >= 0) ::close(fd);
}

void DumpLine(const char* text) {
    if (!g_dump) return;
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
    // For example, "MOVEA=5\r\n" loses both end bytes and gets CR LF back once, so line ends never
    // double.
    std::string line(text, n);
    line += "\r\n";
    const int fd = openDump(O_APPEND);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace goniometer
