// The acquisition over one or all interfaces and the shutter positions, on
// devices whose acquisitions follow a script: which devices take part, the
// passes, the shutter rules, the completions, the counters, the first failure
// or warning, and the slot locks held meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "acquisition_device.h"
#include "error_codes.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_acquisition.h"
#include "recorded_error.h"

using namespace quorrel;

namespace {

using Lines = std::vector<std::string>;

// Checks the acquisition exports and the interface table's Acquire against devices whose workers
// follow a script, by what each call returns, the error last recorded and the journal lines each
// device left. Most checks are table rows, where a row installs devices, makes one call and names
// the lines expected of chosen devices. The counter sums are a second table, each row summing the
// counters of several devices. Threaded tests hold the workers' completions to see what the caller
// waits for and which slot locks it holds while waiting. Every device shares the fixture's
// journal, so global order can be checked across devices.
class Acquisition : public AcquisitionTest {
  public:
    using AcquisitionTest::Install;

  protected:
    win::RecordingMessageSink sink;
};

// What one device does in a light acquisition of one pass, after its start.
Lines lightPass(int pass, int sequenceIndex) {
    // The channel selected follows the pass number and the time stamps carry the sequence index,
    // so lightPass(2, 1) gives "mux 2", "start 1", "done", "stamps 0 1", "read 1", "resume".
    return {"mux " + std::to_string(pass),
            "start 1",
            "done",
            "stamps 0 " + std::to_string(sequenceIndex),
            "read 1",
            "resume"};
}

// The left list is taken by value and returned extended, so constants such as kOpen can be
// combined without changing them.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// How SetShutter is journalled for open, settle, no force and delay -1; a light acquisition moves
// the shutter this way before its first pass and again after its last.
const Lines kOpen{"shutter open settle -1"};
const Lines kPasses{"passes"};
// Everything one device does in a one-pass light acquisition with default script: asked for
// passes, shutter opened, one pass, shutter opened again.
const Lines kOnePass = kPasses + kOpen + lightPass(1, 0) + kOpen;

struct Case {
    const char* name;
    std::function<void(Acquisition&)> setUp;
    std::function<int32_t()> call;
    int32_t result;
    Recorded recorded;  // all zero: nothing recorded
    // Only the ids listed are checked; an id mapped to empty lines asserts that device was never
    // called.
    std::map<int, Lines> journals;
};

// Row fields follow Case: name, set-up, call, return value, record last recorded, journals
// expected per device.
const Case kCases[] = {
    {"nothing open", [](Acquisition&) {}, [] { return Quorrel_GetSpectra(0); }, -1, {4, 314, 808, 0}, {}},
    {"none active: only the shutters move",
     [](Acquisition& t) { t.Install(2).SetInterfaceActive(0); },
     [] { return Quorrel_GetSpectra(0); },
     -1,
     {4, 314, 808, 0},
     {{2, kOpen + kOpen}}},
    {"an inactive interface named",
     [](Acquisition& t) { t.Install(2).SetInterfaceActive(0); },
     [] { return Quorrel_GetSpectra(2); },
     0,
     {},
     {{2, kOnePass}}},
    {"a negative id takes the inactive ones too",
     [](Acquisition& t) {
         // Switched inactive, so id 0 passes it over, but id -1 still acquires it.
         t.Install(2).SetInterfaceActive(0);
         t.Install(3);
     },
     [] { return Quorrel_GetSpectra(-1); },
     0,
     {},
     {{2, kOnePass}, {3, kOnePass}}},
    {"the second not initialised: its own record, nothing started",
     [](Acquisition& t) {
         t.Install(2);
         AcquisitionDevice& second = t.Install(3);
         // The second flag cleared leaves the device open but not initialised, and the record set
         // by hand is what gets reported; device 2 has only been asked for passes and opened its
         // shutter, so the check runs after that and before any start.
         second.MarkOpen(true, false);
         DeviceErrorRecord& record = *second.GetErrorRecord();
         record.level = 3;
         record.code = 144;
         record.info = 9;
     },
     [] { return Quorrel_GetSpectra(0); },
     -1,
     {3, 144, 9, 3},
     {{2, kPasses + kOpen}, {3, {}}}},
    {"a warning: the data is read and reported",
     [](Acquisition& t) {
         // Level 51 ends as a warning: the call returns -2, yet the full pass, reading included,
         // takes place.
         t.Install(2).left = {51, 196, 0};
     },
     [] { return Quorrel_GetSpectra(0); },
     -2,
     {51, 196, 0, 2},
     {{2, kOnePass}}},
    {"the first fails, the second succeeds",
     [](Acquisition& t) {
         // The failed device is not stamped or read but still resumes burst mode and reopens its
         // shutter; the other device completes normally, and the first failure is the one
         // recorded.
         t.Install(2).left = {1, 145, 7};
         t.Install(3);
     },
     [] { return Quorrel_GetSpectra(0); },
     -1,
     {1, 145, 7, 2},
     {{2, kPasses + kOpen + Lines{"mux 1", "start 1", "done", "resume"} + kOpen}, {3, kOnePass}}},
    {"pass counts 3 and 1",
     [](Acquisition& t) {
         // With the longest count 3, device 3 is asked for its passes in all three rounds but
         // starts only in the first.
         t.Install(2).passCount = 3;
         t.Install(3);
     },
     [] { return Quorrel_GetSpectra(0); },
     0,
     {},
     {{2, kPasses + kOpen + lightPass(1, 0) + kPasses + lightPass(2, 1) + kPasses + lightPass(3, 2) + kOpen},
      {3, kPasses + kOpen + lightPass(1, 0) + kPasses + kPasses + kOpen}}},
    {"a warning of the first pass stands after a clean second one",
     [](Acquisition& t) {
         AcquisitionDevice& device = t.Install(2);
         device.passCount = 2;
         // Errors differ per start: a warning on the first, clean on the second; the table expects
         // the warning to remain recorded with -2.
         device.leftByStart = {{50, 199, 0}, {0, 0, 0}};
     },
     [] { return Quorrel_GetSpectra(0); },
     -2,
     {50, 199, 0, 2},
     {{2, kPasses + kOpen + lightPass(1, 0) + kPasses + lightPass(2, 1) + kOpen}}},
    {"dark current leaves the shutters",
     [](Acquisition& t) { t.Install(2); },
     [] { return Quorrel_GetDarkCurrent(0); },
     0,
     {},
     {{2, {"passes", "mux 1", "start 0", "done", "read 0", "resume"}}}},
    {"spectra without the shutters",
     [](Acquisition& t) { t.Install(2); },
     [] { return Quorrel_GetSpectraEx(0, 2); },
     0,
     {},
     {{2, kPasses + lightPass(1, 0)}}},
    {"dark current behind the shutter with its delay",
     [](Acquisition& t) { t.Install(2); },
     [] { return Quorrel_GetDarkCurrentWithShutter(200, 0); },
     0,
     {},
     {{2,
       {"passes", "shutter closed settle 200", "mux 1", "start 0", "done", "read 0", "resume",
        "shutter open settle 200"}}}},
    {"a dark-only shutter stays for spectra",
     [](Acquisition& t) { t.Install(2).darkOnly = true; },
     [] { return Quorrel_GetSpectra(2); },
     0,
     {},
     {{2, kPasses + lightPass(1, 0)}}},
    {"a dark-only shutter closes for dark current and opens again",
     [](Acquisition& t) { t.Install(2).darkOnly = true; },
     [] { return Quorrel_GetDarkCurrentWithShutter(-1, 2); },
     0,
     {},
     {{2,
       {"passes", "shutter closed settle -1", "mux 1", "start 0", "done", "read 0", "resume",
        "shutter open settle -1"}}}},
    {"a shutter closed at rest goes back closed",
     [](Acquisition& t) { t.Install(2).closedAtRest = true; },
     [] { return Quorrel_GetSpectra(2); },
     0,
     {},
     {{2, kPasses + kOpen + lightPass(1, 0) + Lines{"shutter closed settle -1"}}}},
    {"a shutter that does not move: nothing starts",
     [](Acquisition& t) {
         // A refused shutter stops everything: one shutter call, no start, and no move back.
         t.Install(2).refusals["SetShutter"] = {4, 403, 0};
     },
     [] { return Quorrel_GetSpectra(0); },
     -1,
     {4, 403, 0, 2},
     {{2, kPasses + kOpen}}},
    {"a refused start leaves the shutter open",
     [](Acquisition& t) {
         // The refused start is journalled, then nothing follows: no resume and no shutter
         // restore.
         t.Install(2).refusals["StartAcquisition"] = {1, 140, 0};
     },
     [] { return Quorrel_GetSpectra(0); },
     -1,
     {1, 140, 0, 2},
     {{2, kPasses + kOpen + Lines{"mux 1", "start 1"}}}},
    {"an unknown id",
     [](Acquisition& t) { t.Install(2); },
     [] { return Quorrel_GetSpectra(16); },
     -1,
     {5, 505, 818, 16},
     {{2, {}}}},
};

// Test output names a row by its name only.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class AcquisitionCases : public Acquisition, public testing::WithParamInterface<Case> {};

TEST_P(AcquisitionCases, ResultRecordAndWhatEachDeviceDid) {
    const Case& c = GetParam();
    c.setUp(*this);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(lastRecorded(), c.recorded);
    // A failing line is labelled with the interface whose journal differs.
    for (const auto& [id, lines] : c.journals) EXPECT_EQ(journal.Of(id), lines) << "interface " << id;
}

INSTANTIATE_TEST_SUITE_P(Table, AcquisitionCases, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // Every character that is not a letter or digit becomes '_', so "an unknown id" turns into
    // "an_unknown_id", a name valid for a gtest parameter.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST_F(Acquisition, LightMustBeSpectraOrDarkCurrent) {
    Install(2);
    // A light value of 2 is rejected before any device is called, so the journal stays empty and
    // only the pending error shows it.
    EXPECT_FALSE(InterfaceTable().Acquire(2, 2, true, 0, -1, nullptr, nullptr));
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), (PendingError{2, 5, 505, 808}));
    EXPECT_TRUE(journal.Entries().empty());
}

// The counters of a light acquisition, summed over the devices; a negative lost
// count stands for the whole lost sum, in whatever order the devices end.
struct Counters {
    const char* name;
    // Devices are installed from id 2 upwards in list order.
    std::vector<std::pair<int, int>> devices;  // spectra, lost; (-9, -9): counters left unfilled
    bool acquired;
    int scans, lost;
};

void PrintTo(const Counters& c, std::ostream* out) { *out << c.name; }

class CounterSums : public Acquisition, public testing::WithParamInterface<Counters> {};

TEST_P(CounterSums, OverTheDevices) {
    int id = 2;
    for (const auto& [spectra, lost] : GetParam().devices) {
        AcquisitionDevice& device = Install(id++);
        device.fillCounters = spectra != -9;
        device.spectra = spectra;
        device.lost = lost;
    }
    // Both start at -7, so a row expecting 0 proves they were written.
    int scans = -7, lost = -7;
    EXPECT_EQ(InterfaceTable().Acquire(0, 1, true, 0, -1, &scans, &lost), GetParam().acquired);
    EXPECT_EQ(scans, GetParam().scans);
    EXPECT_EQ(lost, GetParam().lost);
}

INSTANTIATE_TEST_SUITE_P(Table, CounterSums,
                         testing::Values(Counters{"Sums", {{5, 2}, {3, 0}, {4, 6}}, true, 12, 8},
                                         Counters{"ANegativeLostCountFirst", {{5, -1}, {3, 2}, {4, 6}}, true, 12, -1},
                                         Counters{"ANegativeLostCountLater", {{5, 2}, {3, -1}, {4, 6}}, true, 12, -1},
                                         Counters{"UnfilledCountersCountZero", {{5, 2}, {-9, -9}}, true, 5, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Acquisition, CountersAreAskedOnlyOfSpectraAndTheirRefusalFails) {
    AcquisitionDevice& device = Install(2);
    device.spectra = 4;
    int scans = -7, lost = -7;
    // Light 0 is a dark acquisition: the counters come back 0 although spectra is 4, and no
    // "counters" entry is journalled.
    ASSERT_TRUE(InterfaceTable().Acquire(2, 0, false, 0, -1, &scans, &lost));
    EXPECT_EQ(scans, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(journal.Of(2), (Lines{"passes", "mux 1", "start 0", "done", "read 0", "resume"}));

    device.refusals["GetScanCounters"] = {5, 506, 805};
    // Lost is null here, and the refused counter request still makes the light acquisition fail.
    EXPECT_FALSE(InterfaceTable().Acquire(2, 1, false, 0, -1, &scans, nullptr));
    EXPECT_EQ(InterfaceTable().SnapshotPendingError(), (PendingError{2, 5, 506, 805}));
}

TEST_F(Acquisition, ADeadWorkerFailsItsDeviceWithoutAHang) {
    // The dying worker notes "died" in place of "done"; its device is neither stamped nor read but
    // resumes and reopens its shutter, while device 3 runs its full pass.
    Install(2).dieOnStart = true;
    Install(3);
    EXPECT_EQ(Quorrel_GetSpectra(0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 309, 0, 2}));
    EXPECT_EQ(journal.Of(2), (kPasses + kOpen + Lines{"mux 1", "start 1", "died", "resume"} + kOpen));
    EXPECT_EQ(journal.Of(3), kOnePass);
    // A worker that has gone fails every later acquisition at once.
    EXPECT_EQ(Quorrel_GetSpectra(2), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{4, 309, 0, 2}));
}

TEST_F(Acquisition, AFailureAfterTwoStartsWaitsForBoth) {
    AcquisitionDevice& first = Install(2);
    AcquisitionDevice& second = Install(3);
    first.holdCompletion = second.holdCompletion = true;
    Install(4).refusals["StartAcquisition"] = {1, 140, 0};
    bool busyAtReturn = true;
    // The call runs on another thread because the held completions would block it until this
    // thread releases them.
    std::thread caller([&] {
        EXPECT_EQ(Quorrel_GetSpectra(0), -1);
        busyAtReturn = first.busy || second.busy;
    });
    // Waiting for device 4's refused start ensures both other devices have started and are held
    // before any is released.
    journal.WaitFor("4 start 1");
    first.Release();
    second.Release();
    caller.join();
    // Both workers had finished when the call returned, so a failure after starts still waits for
    // every started acquisition.
    EXPECT_FALSE(busyAtReturn);
    EXPECT_EQ(lastRecorded(), (Recorded{1, 140, 0, 4}));
    // Nothing read, the burst modes back, the shutters left open.
    const Lines awaited = kPasses + kOpen + Lines{"mux 1", "start 1", "done", "resume"};
    EXPECT_EQ(journal.Of(2), awaited);
    EXPECT_EQ(journal.Of(3), awaited);
    EXPECT_EQ(journal.Of(4), (kPasses + kOpen + Lines{"mux 1", "start 1"}));
}

TEST_F(Acquisition, ADeviceThatMayNotAcquireBesideOthersKeepsEveryCompletion) {
    for (int id : {2, 3, 4}) {
        AcquisitionDevice& device = Install(id);
        device.passCount = 2;
        // Device 3 may not acquire beside others; its second pass carries sequence index 0 where
        // devices 2 and 4 carry 1.
        device.concurrent = id != 3;
    }
    EXPECT_EQ(Quorrel_GetSpectra(0), 0);
    EXPECT_EQ(journal.Of(2), kPasses + kOpen + lightPass(1, 0) + kPasses + lightPass(2, 1) + kOpen);
    EXPECT_EQ(journal.Of(3), kPasses + kOpen + lightPass(1, 0) + kPasses + lightPass(2, 0) + kOpen);
    EXPECT_EQ(journal.Of(4), kPasses + kOpen + lightPass(1, 0) + kPasses + lightPass(2, 1) + kOpen);
    // Both devices started before it are read before the next start.
    const Lines all = journal.Entries();
    // Position of an entry in the shared journal, used to order entries across devices.
    const auto at = [&](const std::string& entry) { return std::find(all.begin(), all.end(), entry) - all.begin(); };
    EXPECT_LT(at("2 read 1"), at("4 mux 1"));
    EXPECT_LT(at("3 read 1"), at("4 mux 1"));
}

TEST_F(Acquisition, ADeviceNotOkWithoutAnErrorDoesNotHideTheOneThatFailed) {
    // Device 2 reports not ok yet leaves no error; the call must still fail with device 3's
    // record, and device 2's pass is complete.
    Install(2).acquisitionOk = false;
    Install(3).left = {1, 145, 3};
    EXPECT_EQ(Quorrel_GetSpectra(0), -1);
    EXPECT_EQ(lastRecorded(), (Recorded{1, 145, 3, 3}));
    EXPECT_EQ(journal.Of(2), kOnePass);
}

TEST_F(Acquisition, TheSlotLocksOfTheDevicesTakingPartAreHeldThroughTheWait) {
    AcquisitionDevice& taking = Install(2);
    taking.holdCompletion = true;
    Install(3).SetInterfaceActive(0);
    const auto lockOf = [](int id) { return InterfaceTable().LockSlot(id).mutex(); };
    win::CriticalSection* const locks[] = {lockOf(0), lockOf(2), lockOf(3), &ErrorLock()};
    // TryEnter runs on the test thread, apart from the caller thread, so false means that thread
    // holds the lock.
    const auto freeHere = [](win::CriticalSection* lock) {
        if (!lock->TryEnter()) return false;
        lock->Leave();
        return true;
    };
    std::thread caller([] { EXPECT_EQ(Quorrel_GetSpectra(0), 0); });
    journal.WaitFor("2 start 1");
    // Another thread's export on interface 2 would wait; the library lock, the
    // interface that does not take part and the error lock are free.
    EXPECT_FALSE(freeHere(locks[1]));
    EXPECT_TRUE(freeHere(locks[0]));
    EXPECT_TRUE(freeHere(locks[2]));
    EXPECT_TRUE(freeHere(locks[3]));
    taking.Release();
    caller.join();
    // After the call returns, every lock, the taking slot's included, is free again.
    for (win::CriticalSection* lock : locks) EXPECT_TRUE(freeHere(lock));
}

}  // namespace
