/*
 * Checks how CInterfaceTable validates an interface id and records a pending error for it, through
 * one parameterised suite and a few fixture tests. Each parameterised case can fill slots with
 * DummyTransport devices through install() and populate(). It then stamps the pending error with a
 * sentinel, runs one table call, and compares both the returned bool and a snapshot of the pending
 * error. The fixture tests cover export-name truncation, slot locking by id range, reset, and
 * whether failures on several threads can tear a snapshot. All calls go to the table that
 * InterfaceTable() returns, so devices installed by one helper are seen by the later checks.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_devices.h"

using namespace quorrel;

namespace {

// Sentinel with 99 in every field, written as the pending error before each call. A case that
// expects kUntouched thus shows the call wrote no pending error of its own.
constexpr PendingError kUntouched{99, 99, 99, 99};

// Nothing open at all, or slots 2 (open, initialised, its record holding a
// device error), 3 (present, not open), 4 (open, not initialised), 6
// (connection lost: 511) and 7 (connection lost for access only: 507/838);
// slot 5 stays empty.
enum class State { NothingOpen, Populated };

// One table call and its expected outcome. state picks whether populate() runs first, call runs
// against the table, result is the expected return, and pending is the expected snapshot
// afterwards.
struct Case {
    const char* what;
    State state;
    std::function<bool(CInterfaceTable&)> call;
    bool result;
    PendingError pending;
};

// Lets gtest print a failing parameter by its label.
std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.what; }

// Creates a DummyTransport, sets its open and initialised flags, and hands it to the table at slot
// id; the test code never deletes it. The raw pointer is returned so callers can still set its
// error record and connection fields. A failed install is only reported through EXPECT_TRUE, and
// the device is returned anyway.
DummyTransport* install(int id, bool open, bool initialized) {
    auto* device = new DummyTransport;
    device->MarkOpen(open, initialized);
    EXPECT_TRUE(InterfaceTable().InstallDeviceForTesting(id, 6, device));
    return device;
}

// The connectionError records here carry no interface id. The expected snapshots for slots 6 and 7
// show the table adds the slot's id when it copies them.
void populate() {
    DeviceErrorRecord* failed = install(2, true, true)->GetErrorRecord();
    failed->level = kLevelDevice;
    failed->code = 303;
    failed->info = 828;
    install(3, false, false);
    install(4, true, false);
    DummyTransport* unplugged = install(6, true, true);
    unplugged->connection = DummyTransport::Connection::Lost;
    unplugged->connectionError = {kLevelIgnored, kCodeDeviceNotAvailable, 0, {}};
    DummyTransport* failedArrival = install(7, true, true);
    failedArrival->connection = DummyTransport::Connection::LostForAccess;
    failedArrival->connectionError = {kLevelIgnored, kCodeNotInitialized, 838, {}};
}

class TableChecks : public QuorrelTest, public ::testing::WithParamInterface<Case> {};

// The sentinel is written after populate(), so setup cannot disturb it. On a mismatch the
// snapshot's four fields are printed.
TEST_P(TableChecks, GiveTheirPendingError) {
    const Case& c = GetParam();
    if (c.state == State::Populated) populate();
    CInterfaceTable& table = InterfaceTable();
    table.SetPending(kUntouched);
    EXPECT_EQ(c.call(table), c.result);
    const PendingError p = table.SnapshotPendingError();
    EXPECT_EQ(p, c.pending) << "{" << p.interfaceId << ", " << p.level << ", " << p.code << ", " << p.info << "}";
}

// Each factory captures the id by value, so the lambda stays valid after the factory returns and
// while it sits in the Values list.
auto checkId(int id) {
    return [id](CInterfaceTable& t) { return t.CheckId(id); };
}
auto checkOpen(int id, bool forAccess = false) {
    return [id, forAccess](CInterfaceTable& t) { return t.CheckOpen(id, forAccess); };
}
auto checkInitialized(int id) {
    return [id](CInterfaceTable& t) { return t.CheckInitialized(id); };
}
auto takeDeviceError(int id) {
    return [id](CInterfaceTable& t) { return t.TakeDeviceError(id); };
}
// Always passes the same function name, so only the id decides the outcome.
auto setExportName(int id) {
    return [id](CInterfaceTable& t) { return t.SetExportName(id, "Quorrel_GetSpectra"); };
}

// invalidId is the range failure for an id outside 1 to 15. notOpen carries the call's id, or 0 in
// the cases where nothing at all is open.
constexpr PendingError invalidId(int id) { return {id, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId}; }
constexpr PendingError notOpen(int id) { return {id, kLevelIgnored, kCodeNotOpen, 0}; }

// With nothing open, CheckOpen of 16 reports notOpen(0) rather than invalidId(16), so the
// nothing-open check comes before the range check. CheckId instead reports notOpen with its own
// id. SetExportName never records not-open but still records range errors. Id 0 fails
// SetExportName without a pending error, while 16 and -1 are range errors. Names are built from
// the index because gtest parameter names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, TableChecks,
    ::testing::Values(
        // No interface open: "not open" with interface id 0 comes first, before the id is looked at.
        Case{"nothing open: CheckOpen", State::NothingOpen, checkOpen(2), false, notOpen(0)},
        Case{"nothing open: CheckOpen of id 16", State::NothingOpen, checkOpen(16), false, notOpen(0)},
        Case{"nothing open: CheckInitialized", State::NothingOpen, checkInitialized(2), false, notOpen(0)},
        Case{"nothing open: TakeDeviceError", State::NothingOpen, takeDeviceError(2), false, notOpen(0)},
        Case{"nothing open: CheckId of an empty slot", State::NothingOpen, checkId(2), false, notOpen(2)},
        Case{"nothing open: SetExportName", State::NothingOpen, setExportName(2), false, kUntouched},
        Case{"nothing open: SetExportName of id 16", State::NothingOpen, setExportName(16), false, invalidId(16)},
        // Ids outside 1-15 with an interface open.
        Case{"CheckOpen of id 0", State::Populated, checkOpen(0), false, invalidId(0)},
        Case{"CheckOpen of id 16", State::Populated, checkOpen(16), false, invalidId(16)},
        Case{"CheckOpen of id -1", State::Populated, checkOpen(-1), false, invalidId(-1)},
        Case{"CheckId of id 0", State::Populated, checkId(0), false, invalidId(0)},
        Case{"CheckInitialized of id 16", State::Populated, checkInitialized(16), false, invalidId(16)},
        Case{"TakeDeviceError of id -1", State::Populated, takeDeviceError(-1), false, invalidId(-1)},
        Case{"SetExportName of id 0 names no device", State::Populated, setExportName(0), false, kUntouched},
        Case{"SetExportName of id 16", State::Populated, setExportName(16), false, invalidId(16)},
        Case{"SetExportName of id -1", State::Populated, setExportName(-1), false, invalidId(-1)},
        // An empty slot, a device not open, open but not initialised.
        Case{"CheckId of an empty slot", State::Populated, checkId(5), false, notOpen(5)},
        Case{"CheckOpen of an empty slot", State::Populated, checkOpen(5), false, notOpen(5)},
        Case{"SetExportName of an empty slot", State::Populated, setExportName(5), false, kUntouched},
        Case{"CheckId of a device not open", State::Populated, checkId(3), true, kUntouched},
        Case{"CheckOpen of a device not open", State::Populated, checkOpen(3), false, notOpen(3)},
        Case{"CheckOpen of a device not initialised", State::Populated, checkOpen(4), true, kUntouched},
        Case{"CheckInitialized of a device not initialised", State::Populated, checkInitialized(4), false,
             PendingError{4, kLevelIgnored, kCodeNotInitialized, 0}},
        Case{"CheckInitialized of a ready device", State::Populated, checkInitialized(2), true, kUntouched},
        // The device's own connection check: its record with the id.
        Case{"CheckOpen of an unplugged device", State::Populated, checkOpen(6), false,
             PendingError{6, kLevelIgnored, kCodeDeviceNotAvailable, 0}},
        Case{"CheckInitialized of an unplugged device", State::Populated, checkInitialized(6), false,
             PendingError{6, kLevelIgnored, kCodeDeviceNotAvailable, 0}},
        Case{"CheckOpen passes forAccess to the device", State::Populated, checkOpen(7, true), false,
             PendingError{7, kLevelIgnored, kCodeNotInitialized, 838}},
        Case{"CheckOpen without access to a failed arrival", State::Populated, checkOpen(7), true, kUntouched},
        Case{"CheckInitialized asks for access", State::Populated, checkInitialized(7), false,
             PendingError{7, kLevelIgnored, kCodeNotInitialized, 838}},
        // After a failed device operation.
        Case{"TakeDeviceError copies the device's record with the id", State::Populated, takeDeviceError(2), true,
             PendingError{2, kLevelDevice, 303, 828}},
        Case{"TakeDeviceError lets a failed check stand", State::Populated, takeDeviceError(3), false, notOpen(3)},
        Case{"TakeDeviceError of an unplugged device", State::Populated, takeDeviceError(6), false,
             PendingError{6, kLevelIgnored, kCodeDeviceNotAvailable, 0}}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

class Table : public QuorrelTest {};

// A 60-character name is stored as its first 49 characters, and id 0 is refused even with devices
// installed.
TEST_F(Table, SetExportNameNamesTheSlotsDeviceCutTo49Characters) {
    DummyTransport* first = install(2, true, true);
    DummyTransport* second = install(4, true, false);
    EXPECT_TRUE(InterfaceTable().SetExportName(2, "Quorrel_GetSpectra"));
    EXPECT_TRUE(InterfaceTable().SetExportName(4, std::string(60, 'x').c_str()));
    EXPECT_FALSE(InterfaceTable().SetExportName(0, "Quorrel_InitLibrary"));
    EXPECT_STREQ(first->GetErrorRecord()->function, "Quorrel_GetSpectra");
    EXPECT_EQ(std::string(second->GetErrorRecord()->function), std::string(49, 'x'));
}

// Ids 0 through 15 get an owning lock. Ids outside that range, down to INT32_MIN, get an empty
// lock rather than an error.
TEST_F(Table, SlotLockOfAnIdOutsideTheTableHoldsNothing) {
    EXPECT_TRUE(InterfaceTable().LockSlot(0).owns_lock());
    EXPECT_TRUE(InterfaceTable().LockSlot(15).owns_lock());
    for (int id : {-1, 16, 1000, INT32_MIN}) EXPECT_FALSE(InterfaceTable().LockSlot(id).owns_lock()) << id;
}

// After reset the pending error equals a default PendingError. No interface counts as open any
// more, so CheckOpen(2) gives the nothing-open form with id 0.
TEST_F(Table, ResetReturnsToTheLoadedState) {
    install(2, true, true);
    InterfaceTable().SetPending({2, 3, 4, 5});
    InterfaceTable().ResetForTesting();
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), PendingError{});
    EXPECT_FALSE(InterfaceTable().CheckOpen(2, false));
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), notOpen(0));
}

// Client threads fail at once; every snapshot is one failure's four values, never a mix.
TEST_F(Table, SnapshotsAreWholeWhileOtherThreadsFail) {
    // Level, code and info are all 2, so TakeDeviceError(2) yields {2,2,2,2}. Each thread's own
    // SetPending writes {v,v,v,v}. Every whole snapshot therefore has four equal fields, and any
    // unequal field means the snapshot caught two writes at once.
    DeviceErrorRecord* record = install(2, true, true)->GetErrorRecord();
    record->level = record->code = record->info = 2;
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int32_t v : {7, 8, 9}) {
        clients.emplace_back([&stop, v] {
            while (!stop.load()) {
                InterfaceTable().SetPending({v, v, v, v});
                EXPECT_TRUE(InterfaceTable().CheckOpen(2, false));
                EXPECT_TRUE(InterfaceTable().TakeDeviceError(2));
            }
        });
    }
    // The main thread only reads, 20000 times, while the three clients keep writing; i shows how
    // far it got.
    for (int i = 0; i < 20000; ++i) {
        const PendingError p = InterfaceTable().SnapshotPendingError();
        ASSERT_TRUE(p.level == p.interfaceId && p.code == p.interfaceId && p.info == p.interfaceId) << i;
    }
    // Clients loop until stop is set, so it has to be stored before the joins or they never
    // return.
    stop.store(true);
    for (auto& t : clients) t.join();
}

}  // namespace
