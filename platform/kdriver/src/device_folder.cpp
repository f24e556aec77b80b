/*
 * Turns the run-time folder and its device sockets into Windows-style results: the folder's state
 * becomes an error code, a class folder's listing becomes the sorted names of the instances that
 * accept a connection, a device path splits back into class and instance, and a connect checks the
 * path length, the socket type and the owner on both ends. PresentInstances uses ConnectDevice as
 * its probe, so an instance is listed only while a connect to it succeeds.
 */
#include "device_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kdriver/runtime_folder.h"
#include "platform/kdriver/setupapi.h"

namespace kdriver::detail {

// A missing folder is not an error: it returns ERROR_SUCCESS with *missing set, so callers can
// report an empty set.
win::DWORD ResolveRuntimeFolder(std::string* folder, bool* missing) {
    *folder = RuntimeFolder();
    *missing = false;
    switch (CheckRuntimeFolder(*folder)) {
        case FolderState::kUsable: return win::ERROR_SUCCESS;
        case FolderState::kMissing: *missing = true; return win::ERROR_SUCCESS;
        case FolderState::kOpenToOthers: return win::ERROR_ACCESS_DENIED;
        case FolderState::kTooLong: return win::ERROR_BAD_PATHNAME;
    }
    // A value outside the four states is treated as too long.
    return win::ERROR_BAD_PATHNAME;
}

std::vector<std::string> PresentInstances(const std::string& folder, const win::GUID& interfaceClass,
                                          bool* refused) {
    std::vector<std::string> names;
    const std::string classFolder = ClassFolder(folder, interfaceClass);
    const FolderState state = CheckFolder(classFolder);
    // Only a class folder open to others counts as refused; a missing one just yields no names.
    // refused may be null.
    if (refused) *refused = state == FolderState::kOpenToOthers;
    if (state != FolderState::kUsable) return names;
    DIR* dir = ::opendir(classFolder.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.ends_with(kSocketSuffix)) continue;
        const std::string_view instance = name.substr(0, name.size() - kSocketSuffix.size());
        // IsInstanceName rejects names that start with a dot, so hidden temporary sockets that are
        // still being published are never listed.
        if (IsInstanceName(instance)) names.emplace_back(instance);
    }
    ::closedir(dir);
    // Sorted before probing, so the result keeps instance-name order.
    std::sort(names.begin(), names.end());
    std::erase_if(names, [&](const std::string& instance) {
        win::DWORD error = 0;
        const int fd = ConnectDevice(DevicePath(folder, interfaceClass, instance), &error);
        if (fd < 0) return true;
        // Closed before any frame: the device takes it as a presence probe.
        ::close(fd);
        return false;
    });
    return names;
}

bool SplitDevicePath(const std::string& folder, const std::string& path, win::GUID* interfaceClass,
                     std::string* instance) {
    // Example: folder /r with path /r/usb/a.sock leaves rest usb/a.sock, giving the class of the
    // folder name usb and instance a; /rx/usb/a.sock fails the slash test.
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
        return false;
    const std::string rest = path.substr(folder.size() + 1);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || !ClassOfFolderName(std::string_view(rest).substr(0, slash), interfaceClass))
        return false;
    const std::string_view name = std::string_view(rest).substr(slash + 1);
    if (!name.ends_with(kSocketSuffix)) return false;
    const std::string_view stem = name.substr(0, name.size() - kSocketSuffix.size());
    // A name holding a further slash fails here, since / is not an instance character.
    if (!IsInstanceName(stem)) return false;
    *instance = std::string(stem);
    return true;
}

int ConnectDevice(const std::string& path, win::DWORD* error) {
    struct stat st {};
    // The length check comes first because the memcpy below copies the path and its terminator
    // into sun_path.
    if (path.size() > kMaxDevicePath) {
        *error = win::ERROR_BAD_PATHNAME;
        return -1;
    }
    // lstat does not follow links, so a symlink fails the socket test.
    if (::lstat(path.c_str(), &st) != 0) {
        *error = win::ERROR_FILE_NOT_FOUND;
        return -1;
    }
    if (!S_ISSOCK(st.st_mode)) {
        *error = win::ERROR_BAD_PATHNAME;
        return -1;
    }
    if (st.st_uid != ::geteuid()) {
        *error = win::ERROR_ACCESS_DENIED;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = win::ErrorFromErrno(errno);
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A listener with a full backlog (EAGAIN) counts as absent like one that is gone.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        *error = win::ERROR_FILE_NOT_FOUND;
        return -1;
    }
    uid_t peer = 0;
    // The peer check rejects a socket file owned by the user whose listener runs as another user.
    if (!PeerUser(fd, &peer) || peer != ::geteuid()) {
        ::close(fd);
        *error = win::ERROR_ACCESS_DENIED;
        return -1;
    }
    *error = win::ERROR_SUCCESS;
    return fd;
}

}  // namespace kdriver::detail
