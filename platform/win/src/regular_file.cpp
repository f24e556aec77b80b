#include "platform/win/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win {
namespace {

bool NamesSomethingElse(const char* path) {
    struct stat st{};
    return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

std::FILE* OpenRegularFile(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    int flags = update ? O_RDWR : O_WRONLY;
    switch (mode[0]) {
        case 'r':
            flags = update ? O_RDWR : O_RDONLY;
            break;
        case 'w':
            flags |= O_CREAT;
            break;
        case 'a':
            flags |= O_CREAT | O_APPEND;
            break;
        default:
            errno = EINVAL;
            return nullptr;
    }
    // Looked at before it is opened: opening a device can act on it (a serial
    // line's control lines change when it opens). The open itself never waits,
    // and what it opened is looked at again, in case the path changed between.
    if (NamesSomethingElse(path)) {
        errno = EINVAL;
        return nullptr;
    }
    const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st{};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) errno = EINVAL;
    ok = ok && (mode[0] != 'w' || ::ftruncate(fd, 0) == 0);
    const int status = ok ? ::fcntl(fd, F_GETFL) : -1;
    ok = ok && status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
    const char streamMode[] = {mode[0], update ? '+' : '\0', '\0'};
    std::FILE* file = ok ? ::fdopen(fd, streamMode) : nullptr;
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace win
