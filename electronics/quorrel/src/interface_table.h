#pragma once
// The library state of the process: the interface table with its 16 slots
// (interface ids 0-15; slot 0 never holds a device, id 0 means "every
// interface" where an operation accepts it), the use counts, the services the
// interfaces share, and the pending error in which the core leaves the cause of
// its last failure.
//
// Locks, all recursive (the same thread may enter a lock it holds):
//   library lock   slotLocks[0]: the two library flags and initLibraryCount;
//                  held throughout an Open.
//   slot lock 1-15 the slot's device pointer and type, and every call into
//                  that slot's device object.
//   pending lock   pending and pendingSnapshot.
//   error lock     the last-error record (last_error.h).
// Order: the library lock before any slot lock; slot locks in ascending id
// when several are held; the error lock before any slot lock where both are
// held, and never taken by code that holds a slot lock; the pending lock
// innermost, held only to copy four integers or a device's error record, never
// across a device operation. A device object's own locks come inside its slot
// lock. Worker threads take none of these: each has only its own state lock.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/win/critical_section.h"
#include "platform/win/guid.h"

class CSpectraDevice;
struct DeviceErrorRecord;
struct QuorrelRawData;
class CLinqoCommManager;
class CNotifyRegistry;
class CDevNotifyThread;

// Interface types of the Open call.
constexpr int kTypePci = 4;
constexpr int kTypeUsb = 6;
constexpr int kTypeBox = 7;
constexpr int kTypeUsbSecond = 9;
constexpr int kTypeSimulator = 10;
constexpr int kTypePciExpress = 11;
constexpr int kTypeUsbThird = 12;
// Open flags: bit 1 keeps a device whose open failed in its slot.
constexpr int kOpenKeepFailedDevice = 2;

// Makes the device object of an interface type; null when memory runs out.
using DeviceCreator = CSpectraDevice* (*)();

// Cause of the last failure of the core: level, code and info as in the
// last-error record, and the interface it belongs to (0 when none or all).
struct PendingError {
    int32_t interfaceId;
    int32_t level;
    int32_t code;
    int32_t info;

    friend bool operator==(const PendingError&, const PendingError&) = default;
};

class CInterfaceTable {
public:
    static constexpr int kSlotCount = 16;
    static constexpr int kTypeCount = 15;

    CInterfaceTable();
    ~CInterfaceTable();
    CInterfaceTable(const CInterfaceTable&) = delete;
    CInterfaceTable& operator=(const CInterfaceTable&) = delete;

    // Each check returns false with the pending error saying why.
    // The id names a slot 1-15 that holds a device.
    bool CheckId(int id);
    // Some interface is open, the id passes CheckId, its device is open and
    // connected (forAccess is passed to the device's connection check).
    bool CheckOpen(int id, bool forAccess);
    // CheckOpen, then the device is initialised and connected for access.
    bool CheckInitialized(int id);
    // After a failed device operation: the device's error with its id becomes
    // the pending error, unless CheckOpen fails first and its error stands.
    bool TakeDeviceError(int id);
    // A consistent copy of the pending error for the export layer.
    PendingError SnapshotPendingError();
    // Names the running export in the error record of the slot's device. An id
    // outside 0-15 is refused; id 0 names no device and leaves the pending error.
    bool SetExportName(int id, const char* name);

    // The id passes CheckOpen; then, under its slot lock, the device's own error
    // record is copied into out.
    bool ReadInterfaceError(DeviceErrorRecord* out, int id);
    // The lowest interface whose device has the record mapped, each slot under
    // its lock; -1 when none. A null record: 0, pending {0, 5, 505, 806}.
    int FindRecordInterface(QuorrelRawData* record);

    // The number of slots that hold a device.
    int32_t OpenInterfaceCount() const;
    // The device of an interface 1-15, null when the slot is free or the id is
    // outside; the caller holds the slot lock.
    CSpectraDevice* DeviceAt(int id);

    // The lock of a slot, held for the life of the result; for an id outside
    // 0-15 nothing is held, so callers may take it before they check the id.
    std::unique_lock<win::CriticalSection> LockSlot(int id);
    void SetPending(const PendingError& error);

    // Raw-data records on the interfaces' channels. RemoveMappings takes the
    // record (null: every record) off interface id, or with id 0 off every
    // interface that holds a device, one slot lock at a time; an interface
    // 1-15 that fails CheckOpen is left alone. Always true.
    bool RemoveMappings(int id, QuorrelRawData* record);
    // Whether the device of an open, initialised and connected interface stamps
    // its scans itself; false in *passed (and the check's pending error) when
    // the interface fails the checks.
    bool HasDeviceTimeStamps(int id, bool* passed);
    // One acquisition, light 1 (spectra) or 0 (dark current), on interface id
    // 1-15 whether it is active or not, with 0 on every active interface and
    // with a negative id on every interface that holds a device. The slot locks
    // of the interfaces taking part are held from the preparation to the return.
    // useShutter moves the shutters of every interface of the range before and
    // after, settling for shutterDelay ms (-1: each device's own delay). The
    // fourth argument is not read. scanCount and lostCount (either may be null)
    // receive the sums of the devices' spectrum and lost counts of a light
    // acquisition. False with the pending error; a warning of a device leaves
    // the result false with that warning (level 50 or above) pending.
    bool Acquire(int id, int light, bool useShutter, int unused, int shutterDelay, int* scanCount, int* lostCount);
    // Position 1 open, 0 closed; explicitPosition 0 moves the shutter to its
    // rest position instead. A shutter used only for dark acquisitions is only
    // ever closed. Id 0 or below: every interface that holds a device.
    bool SetShutterPosition(int id, int position, int explicitPosition);
    // Leaves every slot lock marked held, once, and clears the marks.
    void ReleaseHeldLocks(bool (&held)[kSlotCount]);

    // Lifecycle of an interface. a and b reach the device's Open unchanged.
    bool OpenInterface(int id, int flags, int type, int a, int b);
    bool CloseInterface(int id, bool force);
    // Ends the requests the interface's transport has running, without its
    // slot lock: a close goes first, so that it never waits for a stalled request.
    void AbortPendingRequests(int id);
    bool InitializeInterface(int id, int flags);
    bool DeInitializeInterface(int id);
    // Counted: the first call starts the type's shared service, the call that
    // brings the count back to 0 closes every interface and stops the services.
    bool InitLibrary(int type);
    bool UnInitLibrary();
    bool StartLinqoManager();
    bool StopLinqoManager();
    bool StartDeviceNotification(int type);
    // Ends the service (its thread asked to end and joined); the caller holds
    // no slot lock of an interface, which the thread's handlers may wait for.
    bool StopDeviceNotification();
    // Whether the subscription registry and the notification thread exist and the thread runs.
    bool IsNotificationRunning();

    // Stops the notification service that a close asked to stop, unless an
    // interface of its types or the library's initialisation came meanwhile.
    // Run by the outermost lifecycle operation once its locks are released.
    void StopWantedDeviceNotification();
    // Subscriptions to arrival and removal messages: a handle, or 0.
    int32_t RegisterNotification(int id, int kind, void* target);
    bool UnregisterNotification(int32_t handle);
    // Arrival of a device of a class at a path, and removal of the device a
    // driver handle names, as the notification window reports them.
    bool OnDeviceArrival(const void* deviceClass, const char* path);
    bool OnDeviceRemoval(void* key);
    int32_t LinqoVersion();
    // The interface that drives the shared two-way multiplexer, 0 for none.
    int32_t UlvarDriverId();
    // Devices of the type in the table.
    int32_t TypeUseCount(int type);

    // The creator of a type's device class; null refuses the type.
    void SetDeviceCreatorForTesting(int type, DeviceCreator creator);
    // The notification service while it runs (null otherwise), for tests.
    CNotifyRegistry* NotificationRegistryForTesting();
    CDevNotifyThread* NotificationThreadForTesting();
    // Puts a device into a slot as an Open would, for tests of what stands on the table.
    bool InstallDeviceForTesting(int id, int type, CSpectraDevice* device);
    // The version a box manager would have reported.
    void SetLinqoVersionForTesting(int32_t version);
    // Deletes the devices and returns the table and the last-error record to the
    // state right after loading.
    void ResetForTesting();

private:
    void Clear();
    // Ends the device of a slot and frees the slot; caller holds its slot lock.
    void RemoveDevice(int id);
    // Starts the service a type shares with its siblings; false for a type without one.
    bool StartSharedService(int type);
    // Interfaces of the types that share the notification service.
    int32_t NotifiedInterfaceCount() const;
    // Takes the service off the table (library lock held) and ends it: the
    // thread is asked to end and joined, then the registry is deleted.
    void EndDeviceNotification(CDevNotifyThread* thread, CNotifyRegistry* registry);
    // The checks hold the slot lock of an interface 1-15 throughout; any other
    // id takes no lock (the library lock is not a check's to take).
    std::unique_lock<win::CriticalSection> LockInterface(int id);
    // Caller holds the slot lock of a slot that holds a device.
    void TakeErrorOf(int id, CSpectraDevice& device);
    // The device answers ready (else {id, 5, refusedCode, 0}), then passes its
    // connection check (else its own error). Caller holds the slot lock.
    bool CheckDevice(int id, bool (CSpectraDevice::*ready)(), int32_t refusedCode, bool forAccess);

    bool libraryInitialised;
    bool libraryReleased;
    int32_t initLibraryCount;
    CSpectraDevice* devices[kSlotCount];
    int32_t interfaceTypes[kSlotCount];
    int32_t typeUseCounts[kTypeCount];
    // Read by the checks without the library lock.
    std::atomic<int32_t> openInterfaceCount;
    int32_t ulvarDriverId;
    CLinqoCommManager* linqoManager;
    int32_t linqoVersion;
    // Read by the notification thread's handlers, which take no library lock;
    // set and cleared under the library lock, deleted only after the thread ended.
    std::atomic<CNotifyRegistry*> notificationRegistry;
    CDevNotifyThread* notificationThread;
    // The last USB-type interface closed: the service stops once no slot lock is held.
    std::atomic<bool> notificationStopWanted;
    DeviceCreator creators[kTypeCount];
    PendingError pending;
    PendingError pendingSnapshot;
    win::CriticalSection pendingLock;
    win::CriticalSection slotLocks[kSlotCount];
};

// The one table of the process.
CInterfaceTable& InterfaceTable();

// The operating-system family as the kernel-driver devices test it.
int GetWindowsVersion();
// The device-interface class of a kernel-driver code (1, 4, 5, 6, 8, 9, 11,
// 12); null for any other code.
const win::GUID* DeviceInterfaceClass(int code);
// Opens the index-th present device of a kernel-driver class for reading and
// writing with the caller's file flags, after copying its path into pathBuffer
// when one is given (cut to the buffer); the invalid handle when there is none.
void* OpenDeviceInterface(int code, int index, char* pathBuffer, int pathBufferSize, int fileFlags);
