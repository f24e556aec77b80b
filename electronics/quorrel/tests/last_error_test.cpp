/*
 * Checks the library's last-error record and its start-up. After a start-up the record is all
 * zero. RecordFailure keeps at most 49 characters of the function name, clears what a longer name
 * left behind, and leaves the reserved bytes untouched. The start-up checks are then replaced one
 * at a time through the StartUpEnvironment: SSE2 support, the process heap and the allocation of
 * the record. Each failure refuses the library and leaves no record, and the RecordingMessageSink
 * shows that only the missing-SSE2 case shows a message box. A final restart with the system's own
 * functions leaves the library usable for later tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "application.h"
#include "last_error.h"
#include "platform/win/heap.h"
#include "platform/win/message_box.h"
#include "test_devices.h"

using namespace quorrel;

namespace {

// Compares every byte, reserved ones included, against a value-initialized record.
bool allZero(const QuorrelErrorRecord& record) {
    static const QuorrelErrorRecord zero{};
    return std::memcmp(&record, &zero, sizeof record) == 0;
}

class LastError : public QuorrelTest {};

TEST_F(LastError, IsZeroAfterStartUpAndNeverWritesItsReservedBytes) {
    ASSERT_TRUE(RestartForTesting(SystemEnvironment()));
    EXPECT_FALSE(LibraryRefused());
    EXPECT_EQ(LibraryHeap(), win::GetProcessHeap());
    EXPECT_TRUE(allZero(CopyLastError()));

    QuorrelErrorRecord* record = LastErrorForTesting();
    ASSERT_NE(record, nullptr);
    // Markers are written before any failure is recorded, so the later checks show that
    // RecordFailure does not write these bytes.
    record->reserved[0] = 0xA5;
    record->reserved[1] = 0x5A;
    // A 68-character name, longer than the field, of which the first 49 characters and a
    // terminator are kept.
    const std::string longName = "Quorrel_" + std::string(60, 'N');
    RecordFailure(longName.c_str(), 3, kLevelIgnored, kCodeInvalidParameter, kInfoInvalidInterfaceId);
    QuorrelErrorRecord copy = CopyLastError();
    EXPECT_EQ(std::string(copy.function), longName.substr(0, 49));
    EXPECT_EQ(copy.function[49], '\0');
    EXPECT_EQ(copy.level, kLevelIgnored);
    EXPECT_EQ(copy.code, kCodeInvalidParameter);
    EXPECT_EQ(copy.info, kInfoInvalidInterfaceId);
    EXPECT_EQ(copy.interfaceId, 3);

    // A shorter name leaves nothing of the longer one behind it.
    RecordFailure("Quorrel_GetSpectra", 0, kLevelNotDone, kCodeAcqThread, 0);
    copy = CopyLastError();
    // Zero-filled after the name, so comparing all 50 bytes also proves that the rest of the
    // longer name was cleared.
    const char expected[50] = "Quorrel_GetSpectra";
    EXPECT_EQ(std::memcmp(copy.function, expected, sizeof expected), 0);
    EXPECT_EQ(copy.reserved[0], 0xA5);
    EXPECT_EQ(copy.reserved[1], 0x5A);
}

struct Failure {
    const char* what;
    StartUpEnvironment environment;
    bool showsBox;
};

// Each of these answers one start-up check with a failure.
bool noSse2() { return false; }
win::HANDLE noHeap() { return nullptr; }
void* noMemory(win::HANDLE, win::DWORD, size_t) { return nullptr; }

TEST_F(LastError, AFailedStartUpRefusesTheLibraryAndOnlyAMissingSse2IsShown) {
    StartUpEnvironment system = SystemEnvironment();
    const Failure failures[] = {
        {"no SSE2", {noSse2, system.getProcessHeap, system.allocate}, true},
        {"no process heap", {system.processorHasSse2, noHeap, system.allocate}, false},
        {"no memory for the record", {system.processorHasSse2, system.getProcessHeap, noMemory}, false},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        win::RecordingMessageSink sink;
        EXPECT_FALSE(RestartForTesting(f.environment));
        EXPECT_TRUE(LibraryRefused());
        EXPECT_EQ(LastErrorForTesting(), nullptr);
        const auto boxes = sink.Boxes();
        ASSERT_EQ(boxes.size(), f.showsBox ? 1u : 0u);
        if (f.showsBox) {
            EXPECT_EQ(boxes[0].text, "CPU is not supported");
            EXPECT_EQ(boxes[0].caption, "Quorrel");
            EXPECT_EQ(boxes[0].type, win::MB_ICONERROR | win::MB_OK);
        }
    }
    // Restores the system's start-up so that later tests find the library usable.
    EXPECT_TRUE(RestartForTesting(system));
    EXPECT_FALSE(LibraryRefused());
}

// Runs the real SSE2 check on the machine running the tests.
TEST(StartUp, ThisProcessorPassesTheSse2Test) { EXPECT_TRUE(SystemEnvironment().processorHasSse2()); }

}  // namespace
