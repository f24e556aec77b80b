/*
 * Serves SetupAPI device enumeration from the run-time folder. SetupDiGetClassDevsA snapshots the
 * present device paths of one class into a handle-table object, SetupDiEnumDeviceInterfaces hands
 * out positions in it, and SetupDiGetDeviceInterfaceDetailA turns a position back into a path. The
 * position travels in the interface data's Reserved field, offset by one so that zero marks data
 * never filled. Devices that come or go after the snapshot do not change a set already made.
 */
#include "platform/kdriver/setupapi.h"

#include <cstring>
#include <memory>
#include <vector>

#include "device_folder.h"
#include "platform/kdriver/runtime_folder.h"

namespace win {
namespace {

// A snapshot of present devices: their paths in instance-name order.
struct DeviceSet final : KernelObject {
    GUID interfaceClass{};
    std::vector<std::string> paths;
};

// Null for a handle that is not a device set, so every call checks this first.
std::shared_ptr<DeviceSet> asSet(HDEVINFO set) { return LookupHandleAs<DeviceSet>(set); }

BOOL fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, const char*, void*, DWORD flags) {
    // Only device-interface enumeration of one named class is served.
    if (!classGuid || !(flags & DIGCF_DEVICEINTERFACE) || (flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto set = std::make_shared<DeviceSet>();
    set->interfaceClass = *classGuid;
    std::string folder;
    bool missing = false;
    // A missing run-time folder yields an empty set with success; another error leaves the set
    // empty but the handle is still returned, with the error as last error.
    DWORD error = kdriver::detail::ResolveRuntimeFolder(&folder, &missing);
    if (error == ERROR_SUCCESS && !missing) {
        bool refused = false;
        for (const auto& instance : kdriver::detail::PresentInstances(folder, *classGuid, &refused))
            set->paths.push_back(kdriver::DevicePath(folder, *classGuid, instance));
        // The paths that PresentInstances did return are kept; only the last error changes.
        if (refused) error = ERROR_ACCESS_DENIED;
    }
    HDEVINFO handle = RegisterHandle(std::move(set));
    SetLastError(error);
    return handle;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO handle, void*, const GUID* classGuid, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data) {
    const auto set = asSet(handle);
    if (!set) return fail(ERROR_INVALID_HANDLE);
    if (!classGuid || !data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return fail(ERROR_INVALID_PARAMETER);
    // A set holds the members of its own class only.
    if (*classGuid != set->interfaceClass || index >= set->paths.size()) return fail(ERROR_NO_MORE_ITEMS);
    data->InterfaceClassGuid = set->interfaceClass;
    data->Flags = SPINT_ACTIVE;
    // Stored as index plus one: index 0 becomes 1, which the detail call turns back into paths[0].
    data->Reserved = ULONG_PTR{index} + 1;
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO handle, const SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD detailSize,
                                      DWORD* requiredSize, void*) {
    const auto set = asSet(handle);
    if (!set) return fail(ERROR_INVALID_HANDLE);
    if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
        data->Reserved > set->paths.size() || (!detail && detailSize != 0))
        return fail(ERROR_INVALID_PARAMETER);
    const std::string& path = set->paths[data->Reserved - 1];
    // The header up to DevicePath plus the path and its NUL: a 10-byte path with DevicePath at
    // offset 4 needs 15 bytes.
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (requiredSize) *requiredSize = needed;
    // The required size is written before the buffer is judged, so a first call with no buffer
    // learns it.
    if (!detail || detailSize < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    // cbSize is checked only once the buffer is large enough, so a call that only asks for the
    // size need not set it.
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return fail(ERROR_INVALID_PARAMETER);
    std::memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO handle) {
    if (!asSet(handle)) return fail(ERROR_INVALID_HANDLE);
    // The set goes through the common handle table's close like any other handle.
    return CloseHandle(handle);
}

}  // namespace win
