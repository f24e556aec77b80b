/*
 * Holds the process's one interface table and its checks. Each operation passes through a chain of
 * checks, CheckInitialized to CheckOpen to CheckId to CheckDevice, and the first failing step
 * leaves its cause as the pending error. The pending error is written and read only under its own
 * lock, so SnapshotPendingError returns four fields that belong to one failure. Clear resets every
 * field and fills the creator table, which turns an interface type into a device factory that
 * returns null when memory runs out. The testing helpers put devices into slots the way an Open
 * would, or return everything to its state after loading.
 */
#include "interface_table.h"

#include <new>

#include "error_codes.h"
#include "last_error.h"
#include "platform/kdriver/device_io.h"
#include "platform/win/events.h"
#include "platform/win/handle.h"
#include "linqo_device.h"
#include "pci_device.h"
#include "simulator_device.h"
#include "spectra_device.h"
#include "usb_device.h"

using namespace quorrel;

namespace {

// isSlot accepts 0-15 and is used for locks and export names; isInterface accepts only 1-15, the
// slots that can hold a device.
bool isSlot(int id) { return id >= 0 && id < CInterfaceTable::kSlotCount; }
bool isInterface(int id) { return id >= 1 && id < CInterfaceTable::kSlotCount; }

CSpectraDevice* createSimulator() { return new (std::nothrow) CSimulatorDevice; }
CSpectraDevice* createBox() { return new (std::nothrow) CLinqo; }
CSpectraDevice* createPci() { return new (std::nothrow) CPCIDevice; }
CSpectraDevice* createPciExpress() { return new (std::nothrow) CPCIEDevice; }
template <typename Device>
CSpectraDevice* createUsb() {
    return new (std::nothrow) Device;
}

}  // namespace

// Built on the first call, which C++ makes thread-safe, and destroyed at process exit.
CInterfaceTable& InterfaceTable() {
    static CInterfaceTable table;
    return table;
}

CInterfaceTable::CInterfaceTable() {
    Clear();
    // The last clean-up stops worker threads through the platform's event and
    // handle tables, so those must outlive this table: statics built during
    // this constructor are destroyed after it.
    const win::HANDLE probe = win::CreateEvent(true, false);
    win::SetEvent(probe);
    win::WaitForSingleObject(probe, 0);
    win::CloseHandle(probe);
    // So must the device port, which the USB interfaces and the notification
    // thread still use when the last clean-up closes them.
    win::CancelIo(win::INVALID_HANDLE_VALUE);
}

// At unload the interfaces a client left open would keep their worker threads
// running in code that is going away: the release a client skipped runs once,
// then whatever is still open is closed, each worker joined.
CInterfaceTable::~CInterfaceTable() {
    if (!libraryReleased) UnInitLibrary();
    // The library lock is held across the whole loop, and each slot lock is taken inside it in
    // ascending id, as the lock order requires.
    auto library = LockSlot(0);
    for (int id = 1; id < kSlotCount; ++id) {
        auto slot = LockSlot(id);
        if (devices[id]) RemoveDevice(id);
    }
    StopLinqoManager();
    StopDeviceNotification();
}

void CInterfaceTable::Clear() {
    libraryInitialised = false;
    libraryReleased = false;
    initLibraryCount = 0;
    for (auto& device : devices) device = nullptr;
    for (auto& type : interfaceTypes) type = 0;
    for (auto& count : typeUseCounts) count = 0;
    openInterfaceCount.store(0);
    ulvarDriverId = 0;
    linqoManager = nullptr;
    linqoVersion = 0;
    notificationRegistry = nullptr;
    notificationThread = nullptr;
    notificationStopWanted = false;
    // The device classes enter their creators here as they come.
    for (auto& creator : creators) creator = nullptr;
    creators[kTypeSimulator] = createSimulator;
    creators[kTypeBox] = createBox;
    creators[kTypePci] = createPci;
    creators[kTypePciExpress] = createPciExpress;
    creators[kTypeUsb] = createUsb<CUSBDevice>;
    creators[kTypeUsbSecond] = createUsb<CVaskoUSB11>;
    creators[kTypeUsbThird] = createUsb<CVaskoTrelm>;
    pending = {};
    pendingSnapshot = {};
}

std::unique_lock<win::CriticalSection> CInterfaceTable::LockSlot(int id) {
    // An id outside the range gets a unique_lock that owns nothing, so destroying it releases
    // nothing.
    if (!isSlot(id)) return {};
    return std::unique_lock<win::CriticalSection>(slotLocks[id]);
}

std::unique_lock<win::CriticalSection> CInterfaceTable::LockInterface(int id) {
    // Ids 0 and above 15 map to -1, so a check never takes the library lock in slot 0.
    return LockSlot(isInterface(id) ? id : -1);
}

void CInterfaceTable::SetPending(const PendingError& error) {
    std::lock_guard<win::CriticalSection> g(pendingLock);
    pending = error;
}

// All three fields are copied under the pending lock, so a concurrent snapshot never mixes two
// failures.
void CInterfaceTable::TakeErrorOf(int id, CSpectraDevice& device) {
    std::lock_guard<win::CriticalSection> g(pendingLock);
    const DeviceErrorRecord* record = device.GetErrorRecord();
    pending = {id, record->level, record->code, record->info};
}

// The member pointer lets one sequence test either IsOpen with kCodeNotOpen or IsInitialized with
// kCodeNotInitialized.
bool CInterfaceTable::CheckDevice(int id, bool (CSpectraDevice::*ready)(), int32_t refusedCode, bool forAccess) {
    CSpectraDevice& device = *devices[id];
    if (!(device.*ready)()) {
        SetPending({id, kLevelIgnored, refusedCode, 0});
        return false;
    }
    if (!device.CheckConnection(forAccess)) {
        TakeErrorOf(id, device);
        return false;
    }
    return true;
}

bool CInterfaceTable::CheckId(int id) {
    if (!isInterface(id)) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    auto slot = LockSlot(id);
    if (!devices[id]) {
        SetPending({id, kLevelIgnored, kCodeNotOpen, 0});
        return false;
    }
    return true;
}

bool CInterfaceTable::CheckOpen(int id, bool forAccess) {
    // This test reads the atomic count without any lock and reports interface 0, because no
    // interface exists to blame.
    if (openInterfaceCount.load() == 0) {
        SetPending({0, kLevelIgnored, kCodeNotOpen, 0});
        return false;
    }
    // The slot lock is held from CheckId to CheckDevice, so the device pointer cannot be removed
    // between the two. It is recursive, so CheckId can lock it again.
    auto slot = LockInterface(id);
    if (!CheckId(id)) return false;
    return CheckDevice(id, &CSpectraDevice::IsOpen, kCodeNotOpen, forAccess);
}

bool CInterfaceTable::CheckInitialized(int id) {
    auto slot = LockInterface(id);
    // The first connection check does not ask for access; the one after the initialised test does.
    if (!CheckOpen(id, false)) return false;
    return CheckDevice(id, &CSpectraDevice::IsInitialized, kCodeNotInitialized, true);
}

bool CInterfaceTable::TakeDeviceError(int id) {
    auto slot = LockInterface(id);
    if (!CheckOpen(id, false)) return false;
    TakeErrorOf(id, *devices[id]);
    return true;
}

PendingError CInterfaceTable::SnapshotPendingError() {
    std::lock_guard<win::CriticalSection> g(pendingLock);
    pendingSnapshot = pending;
    return pendingSnapshot;
}

bool CInterfaceTable::SetExportName(int id, const char* name) {
    if (!isSlot(id)) {
        SetPending({id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId});
        return false;
    }
    auto slot = LockSlot(id);
    // Id 0 passes isSlot, but devices[0] is always null, so the result is false and the pending
    // error stays unchanged.
    return devices[id] && devices[id]->SetFunctionName(name);
}

bool CInterfaceTable::InstallDeviceForTesting(int id, int type, CSpectraDevice* device) {
    if (!isInterface(id) || type < 0 || type >= kTypeCount || !device) return false;
    // The library lock is taken before the slot lock, and the counts are raised as an Open would
    // raise them.
    auto library = LockSlot(0);
    auto slot = LockSlot(id);
    if (devices[id]) return false;
    devices[id] = device;
    interfaceTypes[id] = type;
    ++typeUseCounts[type];
    ++openInterfaceCount;
    return true;
}

void CInterfaceTable::ResetForTesting() {
    // The last-error record is cleared before any slot lock is taken, following the error-lock
    // order.
    ZeroLastError();
    auto library = LockSlot(0);
    for (int id = 1; id < kSlotCount; ++id) {
        auto slot = LockSlot(id);
        delete devices[id];
        devices[id] = nullptr;
    }
    // Both services are stopped only after the loop has released every slot lock, since the
    // notification thread's handlers may wait on those locks.
    StopLinqoManager();
    StopDeviceNotification();
    std::lock_guard<win::CriticalSection> g(pendingLock);
    Clear();
}
