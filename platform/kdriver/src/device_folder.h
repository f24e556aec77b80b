#pragma once
// The port's side of the run-time folder rules: which folder is in force,
// which devices are present, and connecting to one.
#include <string>
#include <vector>

#include "platform/win/guid.h"
#include "platform/win/handle.h"

namespace kdriver::detail {

// The run-time folder in force (read anew): ERROR_SUCCESS when it is usable or
// missing (*missing tells), ERROR_ACCESS_DENIED when others could write it,
// ERROR_BAD_PATHNAME when its device paths would not fit a socket address.
win::DWORD ResolveRuntimeFolder(std::string* folder, bool* missing);

// The instance names of the class's present devices, in name order: entries
// <instance>.sock of the class folder that are sockets of the user's own and
// accept a connection from a listener of the user. A class folder that others
// could write holds none (*refused set when given).
std::vector<std::string> PresentInstances(const std::string& folder, const win::GUID& interfaceClass,
                                          bool* refused = nullptr);

// Splits a device path of the folder into class and instance; false for any
// other path (another folder, a hidden or unknown name, a class folder that
// is not one of the driver's, "..").
bool SplitDevicePath(const std::string& folder, const std::string& path, win::GUID* interfaceClass,
                     std::string* instance);

// A non-blocking connected socket to the device's listener, or -1 with the
// error: ERROR_FILE_NOT_FOUND when nothing listens there, ERROR_BAD_PATHNAME
// for a file that is not a socket, ERROR_ACCESS_DENIED for a socket or a
// listener of another user.
int ConnectDevice(const std::string& path, win::DWORD* error);

}  // namespace kdriver::detail
