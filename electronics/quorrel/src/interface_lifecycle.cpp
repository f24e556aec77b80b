// Opening, initialising and closing interfaces, the library's own
// initialisation, and the services the interface types share.
#include <cstring>
#include <new>

#include "error_codes.h"
#include "interface_ops.h"
#include "interface_table.h"
#include "linqo/linqo.h"
#include "linqo_device.h"
#include "platform/win/handle.h"
#include "quorrel/quorrel_configuration.h"
#include "spectra_device.h"

using namespace quorrel;

namespace {

constexpr uint32_t kLinqoDefaultTimeoutMs = 5000;
// The multiplexer that several interfaces share; one of them drives it.
constexpr int32_t kTwoWayMultiplexer = 6;

bool isInterface(int id) { return id >= 1 && id < CInterfaceTable::kSlotCount; }
bool isNotifiedType(int type) { return type == kTypeUsb || type == kTypeUsbSecond || type == kTypeUsbThird; }

}  // namespace

int32_t CInterfaceTable::NotifiedInterfaceCount() const {
    return typeUseCounts[kTypeUsb] + typeUseCounts[kTypeUsbSecond] + typeUseCounts[kTypeUsbThird];
}

void CInterfaceTable::RemoveDevice(int id) {
    CSpectraDevice* device = devices[id];
    device->Close();
    --typeUseCounts[interfaceTypes[id]];
    delete device;
    devices[id] = nullptr;
    interfaceTypes[id] = 0;
    --openInterfaceCount;
    if (ulvarDriverId == id) ulvarDriverId = 0;
}

bool CInterfaceTable::StartSharedService(int type) {
    if (isNotifiedType(type)) return notificationRunning || StartDeviceNotification(type);
    if (type == kTypeBox) return linqoManager || StartLinqoManager();
    return true;
}

bool CInterfaceTable::OpenInterface(int id, int flags, int type, int a, int b) {
    if (!isInterface(id)) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    if (CheckOpen(id, false)) {
        SetPending({id, kLevelIgnored, kCodeAlreadyOpen, 0});
        return false;
    }
    auto library = LockSlot(0);
    auto slot = LockSlot(id);
    // A device kept after a failed open, or one whose USB device went away, is
    // ended before its slot gets a new one.
    if (devices[id]) RemoveDevice(id);

    const DeviceCreator creator = type >= 0 && type < kTypeCount ? creators[type] : nullptr;
    if (!creator) {
        SetPending({id, kLevelIgnored, kCodeNotSupported, kInfoInvalidInterfaceType});
        return false;
    }
    CSpectraDevice* device = creator();
    if (!device) {
        SetPending({id, kLevelIgnored, kCodeMemory, 0});
        return false;
    }
    if (typeUseCounts[type] == 0 && !StartSharedService(type)) {
        delete device;
        std::lock_guard<win::CriticalSection> g(pendingLock);
        pending.interfaceId = id;
        return false;
    }
    devices[id] = device;
    interfaceTypes[id] = type;
    ++typeUseCounts[type];
    ++openInterfaceCount;
    // The box device reaches its box through the library's Linqo manager.
    if (type == kTypeBox)
        if (auto* boxDevice = dynamic_cast<CLinqo*>(device)) boxDevice->SetCommManager(linqoManager);

    if (!device->Open(id, type, flags, a, b, "")) {
        TakeErrorOf(id, *device);
        if (!(flags & kOpenKeepFailedDevice)) {
            const PendingError openError = SnapshotPendingError();
            CloseInterface(id, true);
            SetPending(openError);
        }
        return false;
    }

    QuorrelConfiguration configuration;
    std::memset(&configuration, 0, sizeof configuration);
    if (device->ReadConfiguration(&configuration, false, false) &&
        configuration.multiplexerType == kTwoWayMultiplexer) {
        if (ulvarDriverId == 0) {
            ulvarDriverId = id;
            device->SetUlvarDriver(true);
        } else {
            device->SetUlvarDriver(device->GetUlvarControlMode() == 0);
        }
    }
    return core::ScanI2CComponents(id);
}

bool CInterfaceTable::CloseInterface(int id, bool force) {
    if (!isInterface(id)) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    auto slot = LockSlot(id);
    if (!force && !CheckOpen(id, false) && SnapshotPendingError().code != kCodeDeviceNotAvailable) return true;
    if (!CheckId(id)) {
        SetPending({id, kLevelIgnored, kCodeNotOpen, 0});
        return false;
    }
    RemoveMappings(id, nullptr);
    CSpectraDevice* device = devices[id];
    if (!device->Close()) {
        TakeErrorOf(id, *device);
        return false;
    }
    const int type = interfaceTypes[id];
    --typeUseCounts[type];
    delete device;
    devices[id] = nullptr;
    interfaceTypes[id] = 0;
    --openInterfaceCount;
    if (ulvarDriverId == id) ulvarDriverId = 0;

    if (libraryInitialised) return true;
    // The USB types share one notification service: it stops with the last of them.
    bool stopped = true;
    if (isNotifiedType(type) && NotifiedInterfaceCount() == 0) stopped = StopDeviceNotification();
    if (type == kTypeBox && typeUseCounts[type] == 0) stopped = StopLinqoManager();
    if (!stopped) {
        std::lock_guard<win::CriticalSection> g(pendingLock);
        pending.interfaceId = id;
    }
    return stopped;
}

bool CInterfaceTable::InitializeInterface(int id, int flags) {
    auto slot = LockInterface(id);
    if (CheckOpen(id, false) && devices[id]->InitializeOperationElectronics(flags)) return true;
    TakeDeviceError(id);
    return false;
}

bool CInterfaceTable::DeInitializeInterface(int id) {
    auto slot = LockInterface(id);
    if (!CheckInitialized(id)) return true;
    if (devices[id]->DeInitializeOperationElectronics()) return true;
    TakeDeviceError(id);
    return false;
}

bool CInterfaceTable::InitLibrary(int type) {
    auto library = LockSlot(0);
    if (initLibraryCount++ > 0) return true;
    libraryReleased = false;
    const bool started = isNotifiedType(type) ? StartDeviceNotification(type)
                         : type == kTypeBox   ? StartLinqoManager()
                                              : true;
    if (!started) {
        --initLibraryCount;
        return false;
    }
    libraryInitialised = true;
    return true;
}

bool CInterfaceTable::UnInitLibrary() {
    auto library = LockSlot(0);
    if (--initLibraryCount > 0) return true;
    initLibraryCount = 0;
    if (!libraryInitialised) {
        SetPending({0, kLevelIgnored, kCodeLibraryNotInitialized, 0});
        return false;
    }
    // Closing with the library still initialised keeps the services for the stops below.
    for (int id = 1; id < kSlotCount && openInterfaceCount.load() > 0; ++id) {
        auto slot = LockSlot(id);
        if (devices[id]) CloseInterface(id, false);
    }
    StopLinqoManager();
    StopDeviceNotification();
    libraryInitialised = false;
    libraryReleased = true;
    return true;
}

bool CInterfaceTable::StartLinqoManager() {
    if (!linqoManager) {
        linqoManager = Linqo_CreateCommManager();
        if (!linqoManager) {
            SetPending({0, kLevelMemory, kCodeMemory, 0});
            return false;
        }
    }
    if (!linqoManager->Open()) {
        SetPending({0, kLevelIgnored, kCodeAborted, kInfoThreadNotCreated});
        return false;
    }
    linqoManager->SetDefaultTimeout(kLinqoDefaultTimeoutMs);
    linqoVersion = static_cast<int32_t>(linqoManager->GetVersion());
    return true;
}

bool CInterfaceTable::StopLinqoManager() {
    if (!linqoManager) return true;
    if (!linqoManager->Close()) {
        SetPending({0, kLevelIgnored, kCodeAborted, 0});
        return false;
    }
    Linqo_DeleteCommManager(linqoManager);
    linqoManager = nullptr;
    return true;
}

bool CInterfaceTable::StartDeviceNotification(int type) {
    if (notificationRunning) return true;
    if (!notificationService) {
        SetPending({0, kLevelIgnored, kCodeNotAvailable, kInfoNotifyNotAvailable});
        return false;
    }
    if (!isNotifiedType(type)) {
        SetPending({0, kLevelIgnored, kCodeInvalidParameter, 0});
        return false;
    }
    if (!notificationService->Start(type)) {
        SetPending({0, kLevelIgnored, kCodeAborted, kInfoThreadNotCreated});
        return false;
    }
    notificationRunning = true;
    return true;
}

bool CInterfaceTable::StopDeviceNotification() {
    if (notificationRunning) notificationService->Stop();
    notificationRunning = false;
    return true;
}

bool CInterfaceTable::IsNotificationRunning() {
    auto library = LockSlot(0);
    return notificationRegistry && notificationThread && notificationRunning;
}

int32_t CInterfaceTable::RegisterNotification(int id, int, void*) {
    if (isInterface(id)) {
        if (!CheckOpen(id, false)) return 0;
    } else if (id != 0) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return 0;
    }
    SetPending({0, kLevelIgnored, kCodeNotAvailable, kInfoNotifyNotAvailable});
    return 0;
}

bool CInterfaceTable::UnregisterNotification(int32_t) {
    SetPending({0, kLevelIgnored, kCodeNotAvailable, kInfoNotifyNotAvailable});
    return false;
}

// A device is taken over or let go only by the USB classes, which are not on the table yet.
bool CInterfaceTable::OnDeviceArrival(const void*, const char*) { return false; }

bool CInterfaceTable::OnDeviceRemoval(void*) { return false; }

int32_t CInterfaceTable::LinqoVersion() {
    auto library = LockSlot(0);
    return linqoVersion;
}

int32_t CInterfaceTable::UlvarDriverId() {
    auto library = LockSlot(0);
    return ulvarDriverId;
}

int32_t CInterfaceTable::TypeUseCount(int type) {
    auto library = LockSlot(0);
    return type >= 0 && type < kTypeCount ? typeUseCounts[type] : 0;
}

void CInterfaceTable::SetDeviceCreatorForTesting(int type, DeviceCreator creator) {
    auto library = LockSlot(0);
    if (type >= 0 && type < kTypeCount) creators[type] = creator;
}

void CInterfaceTable::SetNotificationServiceForTesting(CNotificationService* service) {
    auto library = LockSlot(0);
    notificationService = service;
}

// Linux is of the NT family, which the kernel-driver devices know as 2000.
int GetWindowsVersion() { return 2000; }
