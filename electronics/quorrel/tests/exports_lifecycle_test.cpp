// The lifecycle and error exports as a client calls them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "box_fixture.h"
#include "error_box.h"
#include "error_codes.h"
#include "last_error.h"
#include "lifecycle_device.h"
#include "platform/win/message_box.h"
#include "quorrel/quorrel_lifecycle.h"
#include "quorrel/quorrel_parameters.h"
#include "quorrel/quorrel_raw_data.h"

using namespace quorrel;

namespace {

// Copy of the process-wide last-error record that gtest can compare whole with == and print in
// failure messages and SCOPED_TRACE output.
struct Recorded {
    int32_t interfaceId, level, code, info;
    std::string function;
    friend bool operator==(const Recorded&, const Recorded&) = default;
};
std::ostream& operator<<(std::ostream& out, const Recorded& r) {
    return out << r.function << " {" << r.interfaceId << ", " << r.level << ", " << r.code << ", " << r.info << "}";
}
// The name is turned into a std::string, so two records compare by their text and not by buffer
// bytes after the terminator.
Recorded lastError() {
    const QuorrelErrorRecord r = CopyLastError();
    return {r.interfaceId, r.level, r.code, r.info, r.function};
}

// Each test starts a LifecycleDevice case for the simulator type, so the simulator opens go to
// LifecycleDevice objects the test can inspect through made and alive.
class LifecycleExports : public QuorrelBoxTest {
protected:
    void SetUp() override {
        QuorrelBoxTest::SetUp();
        LifecycleDevice::StartCase({kTypeSimulator});
    }
    void TearDown() override {
        QuorrelBoxTest::TearDown();
        // The setup hook is cleared after the base teardown, so a hook left by one test is not run
        // on devices made in the next.
        LifecycleDevice::setup = nullptr;
    }
    // Records message boxes instead of showing them; the tests count boxes by the growth of
    // Boxes().
    win::RecordingMessageSink sink;
};

TEST_F(LifecycleExports, RefusedOpensAndClosesRecordTheirCause) {
    // Interface 2 is opened first, so the case that opens 2 again and the close of id 0 each meet
    // an interface that is already open.
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 2), 0);
    struct Case {
        std::function<int32_t()> call;
        Recorded expected;
        size_t boxes;
    };
    // The two opens of id 3 differ only in their first argument (8 or 9), and only the first shows
    // a box. So that argument, not the recorded cause, decides the box. The repeated open of 2
    // records interface 2 with code 503 and info 0.
    const Case cases[] = {
        {[] { return Quorrel_OpenOperationElectronicsDevice(8, kTypeSimulator, 3); },
         {3, 5, 506, 841, "Quorrel_OpenOperationElectronicsDevice"}, 1},
        {[] { return Quorrel_OpenOperationElectronicsDevice(9, kTypeSimulator, 3); },
         {3, 5, 506, 841, "Quorrel_OpenOperationElectronicsDevice"}, 0},
        {[] { return Quorrel_OpenOperationElectronicsDeviceEx(1, 13, 3, 0, 0); },
         {3, 5, 310, 804, "Quorrel_OpenOperationElectronicsDeviceEx"}, 0},
        {[] { return Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 2); },
         {2, 5, 503, 0, "Quorrel_OpenOperationElectronicsDevice"}, 1},
        {[] { return Quorrel_CloseOperationElectronics(0); }, {0, 5, 505, 818, "Quorrel_CloseOperationElectronics"}, 1},
        {[] { return Quorrel_InitializeOperationElectronics(1, 5); },
         {5, 5, 504, 0, "Quorrel_InitializeOperationElectronics"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Box state is reset before each case, so a box shown by one case does not change the
        // count expected for the next.
        ResetErrorBoxesForTesting();
        const size_t before = sink.Boxes().size();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(lastError(), c.expected);
        EXPECT_EQ(sink.Boxes().size() - before, c.boxes);
    }
    // None of the refused opens made a second device, and the refused open of 2 left the first one
    // open.
    EXPECT_EQ(LifecycleDevice::alive, 1);
    EXPECT_TRUE(LifecycleDevice::made[0]->IsOpen());
    // Closing or de-initialising an id with nothing open returns 0.
    EXPECT_EQ(Quorrel_CloseOperationElectronics(7), 0);
    EXPECT_EQ(Quorrel_DeInitializeOperationElectronics(7), 0);
    EXPECT_EQ(Quorrel_DeInitializeOperationElectronics(99), 0);
    EXPECT_EQ(Quorrel_CloseOperationElectronics(2), 0);
}

TEST_F(LifecycleExports, TheNamesReachTheDevice) {
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDeviceEx(0, kTypeSimulator, 4, 77, 88), 0);
    LifecycleDevice& device = *LifecycleDevice::made[0];
    // The device sees id 4 and the two trailing Ex arguments 77 and 88, with the values 10 and 0
    // that the export places between them.
    EXPECT_EQ(device.calls[0], "Open 4 10 0 77 88");
    // The Ex form names the slot's device before its open, when there is none yet.
    EXPECT_STREQ(device.GetErrorRecord()->function, "");
    // Each later export writes its own name into the device's record before it acts.
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 4), 0);
    EXPECT_TRUE(device.IsInitialized());
    EXPECT_STREQ(device.GetErrorRecord()->function, "Quorrel_InitializeOperationElectronics");
    ASSERT_EQ(Quorrel_DeInitializeOperationElectronics(4), 0);
    EXPECT_STREQ(device.GetErrorRecord()->function, "Quorrel_DeInitializeOperationElectronics");
    ASSERT_EQ(Quorrel_CloseOperationElectronics(4), 0);
    // Closing the only interface destroys its device, so alive drops back to 0.
    EXPECT_EQ(LifecycleDevice::alive, 0);
}

TEST_F(LifecycleExports, ErrorMessagesSwitchesTheBoxes) {
    struct Case {
        int32_t mode, result, asked;
    };
    // Each mode case is followed by a query with -2. Modes 1 and -1 switch boxes on and 0 switches
    // them off. Mode 5 is refused with -1, yet the query then reads 1, although the case before it
    // had switched boxes off.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 0, 0}, {-1, 0, 1}, {0, 0, 0}, {5, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ZeroLastError();
        EXPECT_EQ(Quorrel_ErrorMessages(c.mode), c.result);
        EXPECT_EQ(Quorrel_ErrorMessages(-2), c.asked);
        // The -2 query after a success leaves the zeroed record alone, and after the refusal it
        // leaves the ErrorMessages record in place.
        const Recorded expected = c.result == 0 ? Recorded{0, 0, 0, 0, ""} : Recorded{0, 5, 505, 0, "Quorrel_ErrorMessages"};
        EXPECT_EQ(lastError(), expected);
    }
    // When the state is set to kBoxesRestoredFromEmpty, the query reads 0. No call in this test
    // showed a box, the refused mode 5 included.
    SetErrorBoxesOn(kBoxesRestoredFromEmpty);
    EXPECT_EQ(Quorrel_ErrorMessages(-2), 0);
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(LifecycleExports, GetErrorCodeCopiesWithoutClearing) {
    EXPECT_EQ(Quorrel_CloseOperationElectronics(0), -1);
    QuorrelErrorRecord first;
    // Both buffers are first filled with 0xAB, so any byte the export does not write can be told
    // apart.
    std::memset(&first, 0xAB, sizeof first);
    ASSERT_EQ(Quorrel_GetErrorCode(&first), 0);
    // A successful export in between does not clear the last error.
    EXPECT_EQ(Quorrel_ErrorMessages(0), 0);  // a success between
    QuorrelErrorRecord second;
    std::memset(&second, 0xAB, sizeof second);
    ASSERT_EQ(Quorrel_GetErrorCode(&second), 0);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_STREQ(second.function, "Quorrel_CloseOperationElectronics");
    const size_t length = std::strlen("Quorrel_CloseOperationElectronics");
    // The byte at length is the terminator and the byte after it is still 0xAB, so the name is
    // copied only up to its terminator.
    EXPECT_EQ(static_cast<uint8_t>(second.function[length + 1]), 0xAB);
    EXPECT_EQ(second.interfaceId, 0);
    EXPECT_EQ(second.info, 818);

    // With boxes on, the null destination is refused with 505 under GetErrorCode's own name and
    // shows exactly one box.
    EXPECT_EQ(Quorrel_ErrorMessages(1), 0);
    const size_t before = sink.Boxes().size();
    EXPECT_EQ(Quorrel_GetErrorCode(nullptr), -1);
    EXPECT_EQ(lastError(), (Recorded{0, 5, 505, 0, "Quorrel_GetErrorCode"}));
    EXPECT_EQ(sink.Boxes().size() - before, 1u);
}

TEST_F(LifecycleExports, GetErrorCodeOEReadsTheDevicesRecord) {
    QuorrelErrorRecord out{};
    // Ids 0, 16 and 3, none of them open, are each refused with 505 and interface 0 in the record.
    for (int32_t id : {0, 16, 3}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Quorrel_GetErrorCodeOE(&out, id), -1);
        EXPECT_EQ(lastError(), (Recorded{0, 5, 505, 0, "Quorrel_GetErrorCodeOE"}));
    }
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 3), 0);
    LifecycleDevice::made[0]->refusals["SetUlvarDriver"] = {3, 303, 44};
    LifecycleDevice::made[0]->SetUlvarDriver(true);
    ASSERT_EQ(Quorrel_GetErrorCodeOE(&out, 3), 0);
    EXPECT_EQ(out.level, 3);
    EXPECT_EQ(out.code, 303);
    EXPECT_EQ(out.info, 44);
    EXPECT_EQ(out.interfaceId, 3);
    EXPECT_STREQ(out.function, "Quorrel_OpenOperationElectronicsDevice");
    EXPECT_EQ(Quorrel_GetErrorCodeOE(nullptr, 3), -1);
    EXPECT_EQ(Quorrel_CloseOperationElectronics(3), 0);
}

TEST_F(LifecycleExports, GetErrorStringWritesNoRecord) {
    struct Case {
        int32_t code, info, size, result;
        const char* text;
    };
    // Size 10 gives nine characters and a terminator. A size of 0 or a negative size leaves the
    // buffer as it was but still returns 0. Code 312 puts the info value 7 into its text.
    const Case cases[] = {
        {505, 0, 10, 0, "INVALID P"},
        {312, 7, 64, 0, "ID: \t7\n"},
        {505, 0, 0, 0, "untouched"},
        {505, 0, -3, 0, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        char buffer[64] = "untouched";
        EXPECT_EQ(Quorrel_GetErrorString(c.code, c.info, buffer, c.size), c.result);
        EXPECT_STREQ(buffer, c.text);
    }
    // The null buffer fails with -1, but the last-error record still equals the all-zero one, so
    // the refusal is not recorded.
    EXPECT_EQ(Quorrel_GetErrorString(505, 0, nullptr, 10), -1);
    EXPECT_EQ(lastError(), (Recorded{0, 0, 0, 0, ""}));
}

TEST_F(LifecycleExports, TheSensorInterfacesWayOnLine) {
    // A whole client session on simulator id 3: open, initialise, map a raw-data record, set and
    // read parameters, then de-initialise and close. The raw data is freed only after the close,
    // and no step shows a box.
    ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 3), 0);
    ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 3), 0);
    QuorrelRawDataHandle record = nullptr;
    ASSERT_EQ(Quorrel_AllocRawData(&record), 0);
    ASSERT_EQ(Quorrel_ParaSetMapping(&record, 1, 3), 0);
    ASSERT_EQ(Quorrel_ParaSetSensorWorkMode(0, 1, 3), 0);
    double ms = 20.0;
    ASSERT_EQ(Quorrel_ParaSetIntegrationTime(&ms, 3), 0);
    int32_t averages = 4;
    ASSERT_EQ(Quorrel_ParaSetAverageNumber(&averages, 3), 0);
    double minMs = 0, maxMs = 0;
    ASSERT_EQ(Quorrel_ParaGetIntegrationTimeLimits(&minMs, &maxMs, 3), 0);
    int32_t min = 0, max = 0;
    ASSERT_EQ(Quorrel_ParaGetIntensityLimits(&min, &max, 3), 0);
    ASSERT_EQ(Quorrel_ParaSetHardwareFlashMode2(1, 0, 3), 0);
    int32_t timeout = 1000;
    ASSERT_EQ(Quorrel_ParaSetExtTriggTimeout(&timeout, 3), 0);
    ASSERT_EQ(Quorrel_ParaSetInputSource(0, 3), 0);
    ASSERT_EQ(Quorrel_DeInitializeOperationElectronics(3), 0);
    ASSERT_EQ(Quorrel_CloseOperationElectronics(3), 0);
    EXPECT_EQ(Quorrel_FreeRawData(&record), 0);
    EXPECT_EQ(LifecycleDevice::alive, 0);
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(LifecycleExports, AClientThatExitsWithAnInterfaceOpen) {
    // EXPECT_EXIT runs the block in a child process. The hook makes the device announce its close,
    // so the exit with interface 5 still initialised must close it and write "closed 5" to stderr,
    // which the regex matches.
    EXPECT_EXIT(
        {
            LifecycleDevice::setup = [](LifecycleDevice& d) { d.announceClose = true; };
            ASSERT_EQ(Quorrel_OpenOperationElectronicsDevice(0, kTypeSimulator, 5), 0);
            ASSERT_EQ(Quorrel_InitializeOperationElectronics(0, 5), 0);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "closed 5");
}

}  // namespace
