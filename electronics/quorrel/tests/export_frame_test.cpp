/*
 * Tests the frame around each export. When the core operation returns false, RunExport copies the
 * pending error from the interface table into the last-error record under the export's name. It
 * then shows a box unless the call's flags forbid it. A success leaves the last-error record as it
 * was. RunAcquisitionExport answers -2 instead of -1 for warning levels, and FailExport records a
 * failure directly.
 */
#include "export_frame.h"

#include <gtest/gtest.h>

#include "error_box.h"
#include "last_error.h"
#include "platform/win/message_box.h"
#include "box_fixture.h"

using namespace quorrel;

namespace {

class ExportFrame : public QuorrelBoxTest {
protected:

    // A core operation that fails with the pending error given.
    static auto failing(PendingError pending) {
        // Captures the error by value and leaves it pending in the interface table before
        // reporting failure, which is how a core operation hands its error to the frame.
        return [pending] {
            InterfaceTable().SetPending(pending);
            return false;
        };
    }

    win::RecordingMessageSink sink;
};

TEST_F(ExportFrame, AFailureRecordsNameIdAndThePendingErrorThenShowsTheBox) {
    struct Case {
        ExportCall call;
        int32_t recordedId;
        size_t boxes;
    };
    // The pending error carries interface 7, unlike every id in the calls, so the record shows
    // which id was taken.
    const PendingError pending{7, kLevelIgnored, kCodeNotInitialized, 0};
    // A plain export records its own id, 0 included. With the third field set, an id of 0 or below
    // takes the pending 7, while a positive id stays. kFlagNoBox stops the box; a flags value of 2
    // does not.
    const Case cases[] = {
        {{"Quorrel_ParaSetIntegrationTime", 3}, 3, 1},
        {{"Quorrel_ParaSetIntegrationTime", 0}, 0, 1},
        {{"Quorrel_SetShutterPosition", 0, true}, 7, 1},
        {{"Quorrel_SetShutterPosition", -4, true}, 7, 1},
        {{"Quorrel_SetShutterPosition", 2, true}, 2, 1},
        {{"Quorrel_InitializeOperationElectronics", 3, false, kFlagNoBox}, 3, 0},
        {{"Quorrel_InitializeOperationElectronics", 3, false, 2}, 3, 1},
    };
    for (const Case& c : cases) {
        // The sink keeps every box, so the count is compared as a difference.
        const size_t before = sink.Boxes().size();
        EXPECT_EQ(RunExport(c.call, failing(pending)), kResultFailed);
        const QuorrelErrorRecord record = CopyLastError();
        EXPECT_STREQ(record.function, c.call.name);
        EXPECT_EQ(record.interfaceId, c.recordedId) << c.call.interfaceId;
        EXPECT_EQ(record.level, kLevelIgnored);
        EXPECT_EQ(record.code, kCodeNotInitialized);
        EXPECT_EQ(record.info, 0);
        EXPECT_EQ(sink.Boxes().size() - before, c.boxes) << c.call.name << " " << c.call.flags;
    }
}

TEST_F(ExportFrame, ASuccessLeavesTheRecordAndTheDeviceLearnsTheExportsName) {
    // The test keeps the raw pointer to read the device's own record later and does not delete it.
    auto* device = new DummyTransport;
    device->MarkOpen(true, true);
    ASSERT_TRUE(InterfaceTable().InstallDeviceForTesting(2, 6, device));
    // One recorded failure and its box come before the success.
    EXPECT_EQ(FailExport("Quorrel_GetErrorCode", 0, kLevelIgnored, kCodeInvalidParameter, 0), kResultFailed);
    EXPECT_EQ(RunExport({"Quorrel_ParaSetIntegrationTime", 2}, [] { return true; }), kResultOk);
    const QuorrelErrorRecord record = CopyLastError();
    EXPECT_STREQ(record.function, "Quorrel_GetErrorCode");
    EXPECT_EQ(record.code, kCodeInvalidParameter);
    // The device's own record gets the name of the export that ran on its interface, though the
    // export succeeded.
    EXPECT_STREQ(device->GetErrorRecord()->function, "Quorrel_ParaSetIntegrationTime");
    EXPECT_EQ(sink.Boxes().size(), 1u);
}

TEST_F(ExportFrame, AcquisitionsAnswerMinusTwoForAWarningLevel) {
    struct Case {
        int32_t level;
        int32_t result;
    };
    // Only the invalid-pixels and data-lost levels answer -2; the others answer -1. With id 0 and
    // the third field set, the pending interface 4 is recorded.
    for (const Case& c : {Case{kLevelInvalidPixels, -2}, Case{kLevelDataLost, -2}, Case{kLevelDefaultValue, -1},
                          Case{kLevelLimitedValue, -1}, Case{kLevelHardware, -1}}) {
        const int32_t result =
            RunAcquisitionExport({"Quorrel_GetSpectra", 0, true}, failing({4, c.level, 199, 0}));
        EXPECT_EQ(result, c.result) << c.level;
        EXPECT_EQ(CopyLastError().interfaceId, 4);
        EXPECT_EQ(CopyLastError().level, c.level);
    }
    // Each of the five failures shows a box, warning or error.
    EXPECT_EQ(sink.Boxes().size(), 5u);
}

}  // namespace
