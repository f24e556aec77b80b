/*
 * Lays out the run-time folder that device sockets live in: which folder is used, how it and a
 * class folder under it are made and checked, how a device path is built from a folder, an
 * interface class and an instance name, and how a device socket is published. The table of driver
 * classes ties each class code to its GUID text and short folder name, and the lookups by GUID, by
 * code and by folder name all walk it. A folder counts as usable only as a directory of the
 * effective user that group and others cannot write. A socket is bound under a hidden name and
 * renamed into place only once it listens.
 */
#include "platform/kdriver/runtime_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kdriver/setupapi.h"

namespace kdriver {
namespace {

struct DriverClass {
    // The number that ClassGuidOfCode and ClassCodeOfGuid map to and from the GUID.
    uint32_t code;
    const char* guid;
    // The class folder's name: short, so that a run-time folder of up to
    // kMaxRuntimeFolder characters leaves room for every device name.
    std::string_view folder;
};

// The device-interface classes the driver's boards publish.
constexpr DriverClass kDriverClasses[] = {
    {4, "{F60C4F5D-D77E-49D5-A7E8-E731E13E8D79}", "pci"},
    {6, "{36FC9E60-C465-11CF-8056-444553400000}", "usb"},
    {9, "{727081CF-9F46-4301-80A2-1210EC36552C}", "usb9"},
    {11, "{B616C379-0EAA-43B2-BE14-2F71FBCF967F}", "pcie"},
    {12, "{1F6DB3F6-D40A-4107-AE0F-FF460BD842C5}", "usb12"},
};
// Checked when compiling: a class folder name longer than kMaxClassFolderName fails the build.
static_assert(std::all_of(std::begin(kDriverClasses), std::end(kDriverClasses),
                          [](const DriverClass& c) { return c.folder.size() <= kMaxClassFolderName; }));

// Parses each entry's GUID text on every call and compares; a class outside the table gives null,
// as does an entry whose text fails to parse.
const DriverClass* classOfGuid(const win::GUID& interfaceClass) {
    for (const DriverClass& c : kDriverClasses) {
        win::GUID guid{};
        if (win::GuidFromText(c.guid, &guid) && guid == interfaceClass) return &c;
    }
    return nullptr;
}

// Keeps a lone "/" so that the root is never stripped to empty; "/a/b//" becomes "/a/b".
std::string stripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string errnoText(int error) { return std::strerror(error); }

// Creates what is missing of path from the slash after offset `from` on, each
// new folder closed to others, and checks the last one.
bool makeFolder(const std::string& path, size_t from, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    // Walks each prefix that ends before a slash at or after from, then the whole path: for
    // "/a/b/c" and from 1 it makes "/a", "/a/b", then "/a/b/c", where the slash is npos and substr
    // takes everything.
    for (size_t slash = path.find('/', from);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // A part that already exists is not an error; only the last one is checked, below.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return fail("cannot create " + part + ": " + errnoText(errno));
        if (slash == std::string::npos) break;
    }
    switch (CheckFolder(path)) {
        case FolderState::kUsable: return true;
        case FolderState::kMissing: return fail("the folder " + path + " is missing");
        default: return fail("the folder " + path + " is not a folder of this user's own closed to others (mode 0700)");
    }
}

}  // namespace

std::string RuntimeFolder() {
    if (const char* dir = std::getenv("STATION_KDRIVER_DIR"); dir && *dir) return stripTrailingSlashes(dir);
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return stripTrailingSlashes(runtime) + "/station/kdriver";
    return "/tmp/station-" + std::to_string(::geteuid()) + "/kdriver";
}

FolderState CheckFolder(const std::string& folder) {
    struct stat st {};
    // lstat judges a symbolic link itself and never follows it; any failure other than a missing
    // path is reported as open to others.
    if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? FolderState::kMissing : FolderState::kOpenToOthers;
    // The read and search bits for group and others are not looked at here, only the write bits.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return FolderState::kOpenToOthers;
    return FolderState::kUsable;
}

FolderState CheckRuntimeFolder(const std::string& folder) {
    // A relative path and an overlong one both give kTooLong before the folder itself is examined.
    if (folder.empty() || folder[0] != '/' || folder.size() > kMaxRuntimeFolder) return FolderState::kTooLong;
    return CheckFolder(folder);
}

bool PrepareRuntimeFolder(const std::string& folder, std::string* error) {
    auto fail = [&](std::string text) {
        if (error) *error = std::move(text);
        return false;
    };
    if (folder.empty() || folder[0] != '/') return fail("the run-time folder " + folder + " is not an absolute path");
    if (folder.size() > kMaxRuntimeFolder)
        return fail("the run-time folder " + folder + " is longer than " + std::to_string(kMaxRuntimeFolder) +
                    " characters, so its device paths would not fit the " + std::to_string(kMaxDevicePath) +
                    "-byte limit of a socket address");
    // Starting at offset 1 skips the leading slash, so no empty first part is tried; every missing
    // ancestor is made too.
    return makeFolder(folder, 1, error);
}

bool PrepareClassFolder(const std::string& folder, const win::GUID& interfaceClass, std::string* error) {
    // The class folder is made only after the run-time folder passed; starting past folder plus
    // its slash means only the last component is created.
    return PrepareRuntimeFolder(folder, error) &&
           makeFolder(ClassFolder(folder, interfaceClass), folder.size() + 1, error);
}

bool IsInstanceName(std::string_view name) {
    // A leading dot is refused, as the hidden names PublishDeviceSocket binds first start with
    // one.
    if (name.empty() || name.size() > kMaxInstanceName || name[0] == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string ClassFolder(const std::string& folder, const win::GUID& interfaceClass) {
    // A class the driver does not serve has no devices; its folder keeps the
    // GUID's text so that it can never be taken for one of the driver's.
    const DriverClass* c = classOfGuid(interfaceClass);
    return folder + "/" + (c ? std::string(c->folder) : win::GuidToText(interfaceClass));
}

// Only the table's short names map back, so a folder named by GUID text gives false.
bool ClassOfFolderName(std::string_view name, win::GUID* interfaceClass) {
    for (const DriverClass& c : kDriverClasses)
        if (c.folder == name) return win::GuidFromText(c.guid, interfaceClass);
    return false;
}

std::string DevicePath(const std::string& folder, const win::GUID& interfaceClass, std::string_view instance) {
    // For example, folder "/x", a class whose folder is "pci" and instance "a1" give "/x/pci/a1"
    // followed by kSocketSuffix.
    return ClassFolder(folder, interfaceClass) + "/" + std::string(instance) + std::string(kSocketSuffix);
}

bool ClassGuidOfCode(uint32_t classCode, win::GUID* interfaceClass) {
    for (const DriverClass& c : kDriverClasses)
        if (c.code == classCode) return win::GuidFromText(c.guid, interfaceClass);
    return false;
}

uint32_t ClassCodeOfGuid(const win::GUID& interfaceClass) {
    const DriverClass* c = classOfGuid(interfaceClass);
    // 0 stands for a class outside the table; no entry uses it as a code.
    return c ? c->code : 0;
}

bool PeerUser(int socket, uid_t* user) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // Fails unless the kernel filled a whole ucred; *user is left untouched on failure.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    *user = credentials.uid;
    return true;
}

// Returns the listening socket, which the caller then owns, or -1 with *error set.
int PublishDeviceSocket(const std::string& path, std::string* error) {
    auto fail = [&](std::string text, int fd) {
        if (fd >= 0) ::close(fd);
        if (error) *error = std::move(text);
        return -1;
    };
    const size_t slash = path.rfind('/');
    if (path.size() > kMaxDevicePath || slash == std::string::npos)
        return fail("the device path " + path + " does not fit a socket address", -1);
    const std::string name = path.substr(slash + 1);
    if (!name.ends_with(kSocketSuffix) || !IsInstanceName(name.substr(0, name.size() - kSocketSuffix.size())))
        return fail("the device path " + path + " does not end in <instance>.sock", -1);
    // Hidden, so enumeration ignores it, and no longer than the final name.
    const std::string hidden =
        path.substr(0, slash + 1) + "." + name.substr(0, name.size() - kSocketSuffix.size()) + ".tmp";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail("cannot make a socket: " + errnoText(errno), -1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating NUL as well.
    std::memcpy(address.sun_path, hidden.c_str(), hidden.size() + 1);
    ::unlink(hidden.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return fail("cannot bind " + hidden + ": " + errnoText(errno), fd);
    if (::listen(fd, SOMAXCONN) != 0) {
        const int e = errno;
        ::unlink(hidden.c_str());
        return fail("cannot listen on " + hidden + ": " + errnoText(e), fd);
    }
    // rename replaces any file already at path in one step, so a client never finds a socket there
    // that does not yet listen.
    if (::rename(hidden.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(hidden.c_str());
        return fail("cannot publish " + path + ": " + errnoText(e), fd);
    }
    return fd;
}

}  // namespace kdriver
