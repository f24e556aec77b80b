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

class CSpectraDevice;
struct DeviceErrorRecord;
struct QuorrelRawData;
class CLinqoCommManager;
class CNotifyRegistry;
class CDevNotifyThread;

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

    // Puts a device into a slot as an Open would, for tests of what stands on the table.
    bool InstallDeviceForTesting(int id, int type, CSpectraDevice* device);
    // Deletes the devices and returns the table and the last-error record to the
    // state right after loading.
    void ResetForTesting();

private:
    void Clear();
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
    CNotifyRegistry* notificationRegistry;
    CDevNotifyThread* notificationThread;
    PendingError pending;
    PendingError pendingSnapshot;
    win::CriticalSection pendingLock;
    win::CriticalSection slotLocks[kSlotCount];
};

// The one table of the process.
CInterfaceTable& InterfaceTable();
