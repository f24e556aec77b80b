#pragma once
// Where devices live: the run-time folder, its rules, and the names in it.
// Shared by the port and by the programs that serve devices (sim/board).
//
// <folder>/<class>/<instance>.sock, one listening Unix-domain socket per
// present device; <class> is a short name of the device-interface class
// (usb, pci, pcie, usb9, usb12), the GUID being kept in the port's table. The folder (and each class folder) must be a directory of
// the user's own that no one else can write, since the library trusts what a
// device there reports; a socket that is not the user's, or whose listening
// peer runs as another user, is no device. Every device path fits a socket
// address, so a folder too long for that is refused as a whole.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kdriver/export.h"
#include "platform/win/guid.h"

namespace kdriver {

// A socket address holds at most this many bytes of path.
constexpr size_t kMaxDevicePath = 107;
constexpr size_t kMaxInstanceName = 32;
constexpr std::string_view kSocketSuffix = ".sock";
constexpr size_t kMaxClassFolderName = 8;
// "/" + the longest class folder name + "/" + the longest instance name + ".sock".
constexpr size_t kLongestDeviceName = 1 + kMaxClassFolderName + 1 + kMaxInstanceName + kSocketSuffix.size();
constexpr size_t kMaxRuntimeFolder = kMaxDevicePath - kLongestDeviceName;

// STATION_KDRIVER_DIR, else $XDG_RUNTIME_DIR/station/kdriver, else
// /tmp/station-<uid>/kdriver; trailing slashes removed. Read anew on every call.
STATION_KDRIVER_API std::string RuntimeFolder();

enum class FolderState {
    kUsable,        // a directory of the user's own that no one else can write
    kMissing,       // does not exist
    kOpenToOthers,  // a link, not a directory, another user's, or writable by others
    kTooLong,       // not absolute, or its device paths would not fit a socket address
};
// Checks the folder itself (not its parents).
STATION_KDRIVER_API FolderState CheckFolder(const std::string& folder);
// The run-time folder's state: kTooLong first, then the folder's own.
STATION_KDRIVER_API FolderState CheckRuntimeFolder(const std::string& folder);
// For the programs that serve devices: creates what is missing of the folder
// with mode 0700 and checks it; false with a message (naming the limit for a
// folder too long) when it cannot be used.
STATION_KDRIVER_API bool PrepareRuntimeFolder(const std::string& folder, std::string* error);
// The same for the class's folder inside the run-time folder.
STATION_KDRIVER_API bool PrepareClassFolder(const std::string& folder, const win::GUID& interfaceClass,
                                            std::string* error);

// 1-32 characters of [A-Za-z0-9._-], not starting with a dot.
STATION_KDRIVER_API bool IsInstanceName(std::string_view name);
STATION_KDRIVER_API std::string ClassFolder(const std::string& folder, const win::GUID& interfaceClass);
// The driver class whose class folder has this name; false for any other name.
STATION_KDRIVER_API bool ClassOfFolderName(std::string_view name, win::GUID* interfaceClass);
STATION_KDRIVER_API std::string DevicePath(const std::string& folder, const win::GUID& interfaceClass,
                                           std::string_view instance);

// The device-interface classes of the driver's boards by class code (4, 6, 9,
// 11, 12); false for another code.
STATION_KDRIVER_API bool ClassGuidOfCode(uint32_t classCode, win::GUID* interfaceClass);
// The class code of a driver class, 0 for another GUID.
STATION_KDRIVER_API uint32_t ClassCodeOfGuid(const win::GUID& interfaceClass);

// The user id of the peer of a connected Unix-domain socket; false when it
// cannot be read.
STATION_KDRIVER_API bool PeerUser(int socket, uid_t* user);

// For the programs that serve devices: a listening socket at path, bound under
// a hidden temporary name in the same folder and renamed into place, so that
// it is published only once it listens. -1 with a message on failure.
STATION_KDRIVER_API int PublishDeviceSocket(const std::string& path, std::string* error);

}  // namespace kdriver
