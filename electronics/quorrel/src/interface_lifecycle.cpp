// Opening, initialising and closing interfaces, the library's own
// initialisation, and the services the interface types share.
#include <cstring>
#include <memory>
#include <new>

#include "dev_notify.h"
#include "error_codes.h"
#include "interface_ops.h"
#include "interface_table.h"
#include "linqo/linqo.h"
#include "linqo_device.h"
#include "platform/win/events.h"
#include "platform/win/handle.h"
#include "quorrel/quorrel_configuration.h"
#include "spectra_device.h"
#include "usb_device.h"

using namespace quorrel;

namespace {

constexpr uint32_t kLinqoDefaultTimeoutMs = 5000;
// The multiplexer that several interfaces share; one of them drives it.
constexpr int32_t kTwoWayMultiplexer = 6;

bool isInterface(int id) { return id >= 1 && id < CInterfaceTable::kSlotCount; }
bool isNotifiedType(int type) { return type == kTypeUsb || type == kTypeUsbSecond || type == kTypeUsbThird; }

// How many lifecycle operations the calling thread is inside: the outermost
// one, once its locks are released, stops a notification service that a
// close (perhaps nested in a failed open) asked to stop.
thread_local int t_lifecycleDepth = 0;

class LifecycleScope {
public:
    explicit LifecycleScope(CInterfaceTable& table) : table_(table) { ++t_lifecycleDepth; }
    ~LifecycleScope() {
        if (--t_lifecycleDepth == 0) table_.StopWantedDeviceNotification();
    }
    LifecycleScope(const LifecycleScope&) = delete;
    LifecycleScope& operator=(const LifecycleScope&) = delete;

private:
    CInterfaceTable& table_;
};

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
    if (isNotifiedType(type)) return StartDeviceNotification(type);
    if (type == kTypeBox) return linqoManager || StartLinqoManager();
    return true;
}

bool CInterfaceTable::OpenInterface(int id, int flags, int type, int a, int b) {
    LifecycleScope scope(*this);
    if (!isInterface(id)) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    if (CheckOpen(id, false)) {
        SetPending({id, kLevelIgnored, kCodeAlreadyOpen, 0});
        return false;
    }
    auto library = LockSlot(0);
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
    // The shared service starts before the slot is locked: the notification
    // thread looks at every slot under its lock when a device arrives, and the
    // start waits for that thread to become idle.
    if (typeUseCounts[type] == 0 && !StartSharedService(type)) {
        delete device;
        std::lock_guard<win::CriticalSection> g(pendingLock);
        pending.interfaceId = id;
        return false;
    }
    auto slot = LockSlot(id);
    // A device kept after a failed open, or one whose USB device went away, is
    // ended before its slot gets a new one.
    if (devices[id]) RemoveDevice(id);
    devices[id] = device;
    interfaceTypes[id] = type;
    ++typeUseCounts[type];
    ++openInterfaceCount;
    // The box device reaches its box through the library's Linqo manager.
    if (type == kTypeBox)
        if (auto* boxDevice = dynamic_cast<CLinqo*>(device)) boxDevice->SetCommManager(linqoManager);
    if (isNotifiedType(type))
        if (auto* usb = dynamic_cast<CUSBDevice*>(device)) usb->SetNotificationService(notificationThread);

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
    LifecycleScope scope(*this);
    if (!isInterface(id)) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    // Every deletion of a device happens under the library lock as well.
    auto library = LockSlot(0);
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
    // The USB types share one notification service: it stops with the last of
    // them, once this thread holds no slot lock.
    if (isNotifiedType(type) && NotifiedInterfaceCount() == 0) notificationStopWanted = true;
    bool stopped = true;
    if (type == kTypeBox && typeUseCounts[type] == 0) stopped = StopLinqoManager();
    if (!stopped) {
        std::lock_guard<win::CriticalSection> g(pendingLock);
        pending.interfaceId = id;
    }
    return stopped;
}

void CInterfaceTable::AbortPendingRequests(int id) {
    if (!isInterface(id)) return;
    // The library lock keeps the device while its requests are ended from
    // outside its slot lock, which a stalled acquisition holds until then.
    auto library = LockSlot(0);
    if (devices[id]) devices[id]->AbortPendingRequests();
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
    LifecycleScope scope(*this);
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
    auto library = LockSlot(0);
    if (!notificationRegistry.load()) {
        auto* registry = new (std::nothrow) CNotifyRegistry;
        if (!registry) {
            SetPending({0, kLevelMemory, kCodeMemory, 0});
            return false;
        }
        notificationRegistry = registry;
    }
    if (!notificationThread) {
        notificationThread = new (std::nothrow) CDevNotifyThread;
        if (!notificationThread) {
            SetPending({0, kLevelMemory, kCodeMemory, 0});
            return false;
        }
    }
    CDevNotifyThread* thread = notificationThread;
    if (thread->HasThread() && thread->GetExitCode() == win::STILL_ACTIVE) return true;
    const win::GUID* interfaceClass = isNotifiedType(type) ? DeviceInterfaceClass(type) : nullptr;
    if (!interfaceClass) {
        SetPending({0, kLevelIgnored, kCodeInvalidParameter, 0});
        return false;
    }
    // A thread that ended before (a failed start) is joined first.
    thread->JoinThread(win::INFINITE);
    thread->SetState(win::CThreadBase::kStateConstructed);
    thread->SetInterfaceClass(interfaceClass);
    bool started = thread->CreateThread();
    if (started) {
        // Prompt arrivals and removals are welcome; a system that refuses the priority is no error.
        thread->SetThreadPriority(win::THREAD_PRIORITY_ABOVE_NORMAL);
        started = thread->WaitUntilIdle();
        if (!started) {
            // Asked to end and joined: a thread is never ended by force.
            thread->StopThread();
            thread->JoinThread(win::INFINITE);
        }
    }
    if (!started) {
        delete thread;
        notificationThread = nullptr;
        SetPending({0, kLevelIgnored, kCodeAborted, kInfoThreadNotCreated});
        return false;
    }
    return true;
}

void CInterfaceTable::EndDeviceNotification(CDevNotifyThread* thread, CNotifyRegistry* registry) {
    if (thread) {
        if (thread->HasThread()) {
            thread->StopThread();
            thread->JoinThread(win::INFINITE);
        }
        delete thread;
    }
    if (registry) {
        registry->RemoveAll();
        delete registry;
    }
}

bool CInterfaceTable::StopDeviceNotification() {
    auto library = LockSlot(0);
    notificationStopWanted = false;
    CDevNotifyThread* thread = notificationThread;
    notificationThread = nullptr;
    EndDeviceNotification(thread, notificationRegistry.exchange(nullptr));
    return true;
}

bool CInterfaceTable::IsNotificationRunning() {
    auto library = LockSlot(0);
    return notificationRegistry.load() != nullptr && notificationThread != nullptr;
}

void CInterfaceTable::StopWantedDeviceNotification() {
    CDevNotifyThread* thread = nullptr;
    CNotifyRegistry* registry = nullptr;
    {
        auto library = LockSlot(0);
        if (!notificationStopWanted.exchange(false)) return;
        // An interface of the types, or the library's initialisation, came since the close.
        if (libraryInitialised || NotifiedInterfaceCount() > 0) return;
        thread = notificationThread;
        notificationThread = nullptr;
        registry = notificationRegistry.exchange(nullptr);
    }
    EndDeviceNotification(thread, registry);
}

int32_t CInterfaceTable::RegisterNotification(int id, int kind, void* target) {
    if (isInterface(id)) {
        if (!CheckOpen(id, false)) return 0;
    } else if (id != 0) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return 0;
    }
    // The library lock keeps the registry while it is used; the slot lock as for every operation on id.
    auto library = LockSlot(0);
    auto slot = LockSlot(id);
    CNotifyRegistry* registry = notificationRegistry.load();
    if (!registry) {
        SetPending({0, kLevelIgnored, kCodeNotAvailable, kInfoNotifyNotAvailable});
        return 0;
    }
    const uint8_t byteKind = kind >= 0 && kind <= 0xFF ? static_cast<uint8_t>(kind) : 0xFF;
    const int32_t handle = registry->Subscribe(byteKind, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)),
                                               static_cast<uint16_t>(id));
    if (static_cast<uint32_t>(handle) >> 16 == CNotifyRegistry::kHandleMark) return handle;
    if (handle == CNotifyRegistry::kBadKind)
        SetPending({0, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidFlags});
    else if (handle == CNotifyRegistry::kTooMany)
        SetPending({0, kLevelIgnored, kCodeAborted, kInfoTooManySubscriptions});
    else
        SetPending({0, kLevelIgnored, kCodeAborted, 0});
    return 0;
}

bool CInterfaceTable::UnregisterNotification(int32_t handle) {
    auto library = LockSlot(0);
    CNotifyRegistry* registry = notificationRegistry.load();
    if (!registry) {
        SetPending({0, kLevelIgnored, kCodeNotAvailable, kInfoNotifyNotAvailable});
        return false;
    }
    if (registry->Unsubscribe(static_cast<uint32_t>(handle))) return true;
    SetPending({0, kLevelIgnored, kCodeAborted, kInfoInvalidHandles});
    return false;
}

bool CInterfaceTable::OnDeviceArrival(const void* deviceClass, const char* path) {
    const auto* guid = static_cast<const win::GUID*>(deviceClass);
    int type = 0;
    for (int id = 1; id < kSlotCount && !type; ++id) {
        auto slot = LockSlot(id);
        if (!isNotifiedType(interfaceTypes[id]) || !devices[id]) continue;
        auto* usb = dynamic_cast<CUSBDevice*>(devices[id]);
        if (usb && usb->IsOpen() && !usb->IsConnected() && usb->MatchesDeviceGuid(guid)) type = interfaceTypes[id];
    }
    if (!type || !creators[type]) return false;
    // A temporary object of the slot's class opens the arrived device and says which interface it is.
    std::unique_ptr<CSpectraDevice> made(creators[type]());
    auto* temporary = dynamic_cast<CUSBDevice*>(made.get());
    bool result = false;
    if (temporary && temporary->OpenDevicePath(path)) {
        const int found = temporary->GetInterfaceId();
        auto slot = LockSlot(isInterface(found) ? found : -1);
        CUSBDevice* usb = isInterface(found) && devices[found] && interfaceTypes[found] == type
                              ? dynamic_cast<CUSBDevice*>(devices[found])
                              : nullptr;
        if (usb && usb->IsOpen() && !usb->IsConnected()) {
            result = usb->TakeOverDevice(temporary);
            if (CNotifyRegistry* registry = notificationRegistry.load())
                registry->Notify(kNotifyArrival, found, result);
        }
    }
    if (temporary) temporary->Close();
    return result;
}

bool CInterfaceTable::OnDeviceRemoval(void* key) {
    if (key == win::INVALID_HANDLE_VALUE || !key) return false;
    for (int id = 1; id < kSlotCount; ++id) {
        auto slot = LockSlot(id);
        if (!isNotifiedType(interfaceTypes[id]) || !devices[id]) continue;
        auto* usb = dynamic_cast<CUSBDevice*>(devices[id]);
        if (!usb || !usb->IsOpen() || usb->DriverHandle() != key) continue;
        // The device stays in its slot, open but not connected, for a later arrival to take over.
        const bool closed = usb->CloseDeviceHandle();
        if (CNotifyRegistry* registry = notificationRegistry.load()) registry->Notify(kNotifyRemoval, id, closed);
        return closed;
    }
    return false;
}

int32_t CInterfaceTable::LinqoVersion() {
    auto library = LockSlot(0);
    return linqoVersion;
}

void CInterfaceTable::SetLinqoVersionForTesting(int32_t version) {
    auto library = LockSlot(0);
    linqoVersion = version;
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

CNotifyRegistry* CInterfaceTable::NotificationRegistryForTesting() {
    auto library = LockSlot(0);
    return notificationRegistry.load();
}

CDevNotifyThread* CInterfaceTable::NotificationThreadForTesting() {
    auto library = LockSlot(0);
    return notificationThread;
}

// Linux is of the NT family, which the kernel-driver devices know as 2000.
int GetWindowsVersion() { return 2000; }
