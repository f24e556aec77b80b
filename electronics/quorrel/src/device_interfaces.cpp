// The kernel driver's device-interface classes and the opening of a present
// device of one of them.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "interface_table.h"
#include "platform/kdriver/device_io.h"
#include "platform/kdriver/setupapi.h"

namespace {

// Pairs a code that callers pass in with the setup-API interface class that the code selects.
struct InterfaceClass {
    int code;
    win::GUID guid;
};

// DeviceInterfaceClass searches this table linearly, so any code not listed here (2, 3, 7, 10, 0,
// negative values or anything above 12) finds no class.
constexpr InterfaceClass kInterfaceClasses[] = {
    {1, {0xCE8DDB87, 0xF962, 0x4C3C, {0x99, 0x4B, 0xBD, 0x5D, 0x48, 0x62, 0xBA, 0xA1}}},
    {4, {0xF60C4F5D, 0xD77E, 0x49D5, {0xA7, 0xE8, 0xE7, 0x31, 0xE1, 0x3E, 0x8D, 0x79}}},
    {5, {0x9957FFA4, 0x5F95, 0x4E79, {0xB9, 0x38, 0xFF, 0x86, 0x67, 0x6C, 0x05, 0xD4}}},
    {6, {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x40, 0x00, 0x00}}},
    {8, {0xAEDF4DF0, 0x99A6, 0x419C, {0xBB, 0x6B, 0xC7, 0x04, 0x97, 0x5D, 0x8A, 0x38}}},
    {9, {0x727081CF, 0x9F46, 0x4301, {0x80, 0xA2, 0x12, 0x10, 0xEC, 0x36, 0x55, 0x2C}}},
    {11, {0xB616C379, 0x0EAA, 0x43B2, {0xBE, 0x14, 0x2F, 0x71, 0xFB, 0xCF, 0x96, 0x7F}}},
    {12, {0x1F6DB3F6, 0xD40A, 0x4107, {0xAE, 0x0F, 0xFF, 0x46, 0x0B, 0xD8, 0x42, 0xC5}}},
};

// The set of present devices, destroyed on every way out.
class DeviceSet {
public:
    // Asks only for present devices that expose this class's interface. If the call fails, the
    // handle is INVALID_HANDLE_VALUE, which valid() tests.
    explicit DeviceSet(const win::GUID* guid)
        : set_(win::SetupDiGetClassDevsA(guid, nullptr, nullptr, win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE)) {}
    ~DeviceSet() {
        if (valid()) win::SetupDiDestroyDeviceInfoList(set_);
    }
    // Copying is deleted, so exactly one object destroys the list.
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    bool valid() const { return set_ != win::INVALID_HANDLE_VALUE; }
    win::HDEVINFO get() const { return set_; }

private:
    win::HDEVINFO set_;
};

// The device path of the index-th present device of the class; the set of
// devices is freed before the device is opened.
bool findDevicePath(const win::GUID* guid, int index, std::string* path) {
    // The set lives until the function returns, so every early return below also frees the list.
    const DeviceSet set(guid);
    if (!set.valid()) return false;
    win::SP_DEVICE_INTERFACE_DATA member{};
    member.cbSize = sizeof member;
    // The index counts only devices of this class. An index at or past the number of such devices
    // makes the enumeration fail, and false comes back.
    if (!win::SetupDiEnumDeviceInterfaces(set.get(), nullptr, guid, static_cast<win::DWORD>(index), &member))
        return false;
    win::DWORD required = 0;
    // This first call passes no buffer and only reports the needed size in required. Its own
    // failure is expected here and is ignored.
    win::SetupDiGetDeviceInterfaceDetailA(set.get(), &member, nullptr, 0, &required, nullptr);
    // A size too small for even the fixed record means no path could follow it.
    if (required < sizeof(win::SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return false;
    std::vector<unsigned char> room(required);
    auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(room.data());
    // cbSize takes the fixed record's size, not the buffer's size. The buffer size is passed as a
    // separate argument.
    detail->cbSize = sizeof(win::SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!win::SetupDiGetDeviceInterfaceDetailA(set.get(), &member, detail, required, nullptr, nullptr)) return false;
    // The record's room, not a terminator the port may have left out, bounds the path.
    const size_t pathRoom = required - offsetof(win::SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
    path->assign(detail->DevicePath, strnlen(detail->DevicePath, pathRoom));
    return true;
}

}  // namespace

// Returns a pointer into the static table, valid for the whole program, or null for an unknown
// code.
const win::GUID* DeviceInterfaceClass(int code) {
    for (const InterfaceClass& c : kInterfaceClasses)
        if (c.code == code) return &c.guid;
    return nullptr;
}

// Returns INVALID_HANDLE_VALUE for an unknown code, a negative index or a device that cannot be
// found, before touching pathBuffer.
void* OpenDeviceInterface(int code, int index, char* pathBuffer, int pathBufferSize, int fileFlags) {
    const win::GUID* guid = DeviceInterfaceClass(code);
    std::string path;
    if (!guid || index < 0 || !findDevicePath(guid, index, &path)) return win::INVALID_HANDLE_VALUE;
    if (pathBuffer && pathBufferSize > 0) {
        // Truncates the path to leave room for the terminator. With a size of 10 and a
        // 40-character path, 9 characters and the NUL are written.
        const size_t copied = std::min(path.size(), static_cast<size_t>(pathBufferSize - 1));
        std::memcpy(pathBuffer, path.data(), copied);
        pathBuffer[copied] = '\0';
    }
    // The path is copied out before the open, so the buffer holds it even when the open fails. A
    // share mode of 0 asks for exclusive access.
    return win::CreateDeviceFileA(path.c_str(), win::GENERIC_READ | win::GENERIC_WRITE, 0, win::OPEN_EXISTING,
                                  static_cast<win::DWORD>(fileFlags) | win::FILE_ATTRIBUTE_NORMAL);
}
