/*
 * Runs a BoardHost over a fresh temporary folder and drives its boards through RawClient
 * connections. The tests check the frames each request gets, the board's request and bus logs, and
 * the pauses recorded on the test clock. Faults such as stalls, slow answers, removals and broken
 * frames are armed on the board before the request they hit. A board takes one opener at a time,
 * so a test that drops a connection waits with Eventually until the board sees the close.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "block_bytes.h"
#include "platform/win/time_source.h"
#include "raw_client.h"
#include "sim/board/board.h"

namespace sim::board {
namespace {

using kdriver::FrameKind;
using testing::BlockBytes;
using testing::RawClient;
using testing::W16;
using testing::W32;

// lstat makes a symlink at the path not count; this is true only for a socket itself.
bool IsSocket(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Waits (real time, only a guard against a hang) until the condition holds.
template <typename Condition>
bool Eventually(Condition condition) {
    // 5000 tries a millisecond apart, about five seconds, then one last check, so a condition met
    // during the final sleep still counts.
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        ::usleep(1000);
    }
    return condition();
}

class TempFolder {
public:
    // mkdtemp replaces the XXXXXX in the buffer and creates the folder, so each fixture gets a
    // folder of its own.
    TempFolder() {
        char name[] = "/tmp/board-host-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

class BoardHostTest : public ::testing::Test {
protected:
    BoardHostTest() : host(folder.Path() + "/kdriver") {
        // The 4 comes back as the device id byte of the identify answer.
        board = host.Add(DefaultBoard(6, "1", 4));
    }

    // An open connection to the board.
    std::unique_ptr<RawClient> Opened() {
        auto c = std::make_unique<RawClient>(board->Path());
        EXPECT_EQ(c->Open(), 0u);
        return c;
    }
    // A mismatch fails the test but still returns, with an empty frame when none arrived, so
    // callers can read fields without a null check.
    static kdriver::Frame Expect(RawClient& c, FrameKind kind, uint32_t id) {
        auto f = c.Next();
        EXPECT_TRUE(f) << "no frame";
        if (!f) return {};
        EXPECT_EQ(f->kind, kind);
        EXPECT_EQ(f->id, id);
        return *f;
    }

    // Members are built in this order, so the folder exists before host builds its tree in it; on
    // teardown host is destroyed before clock and folder, so its sockets are gone before
    // remove_all runs.
    TempFolder folder;
    win::SteppedTimeSource clock;
    BoardHost host;
    Board* board = nullptr;
};

TEST_F(BoardHostTest, PublishesOneSocketPerBoardInItsClassFolder) {
    ASSERT_TRUE(host.Error().empty()) << host.Error();
    ASSERT_NE(board, nullptr);
    // Class 6 and class 11 boards go under different class folders, and each socket is named after
    // its board.
    EXPECT_EQ(board->Path(), folder.Path() + "/kdriver/{36FC9E60-C465-11CF-8056-444553400000}/1.sock");
    EXPECT_TRUE(IsSocket(board->Path()));
    Board* pcie = host.Add(DefaultBoard(11, "slot-2"));
    ASSERT_NE(pcie, nullptr);
    EXPECT_EQ(pcie->Path(), folder.Path() + "/kdriver/{B616C379-0EAA-43B2-BE14-2F71FBCF967F}/slot-2.sock");
    struct stat st;
    ASSERT_EQ(::stat((folder.Path() + "/kdriver").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder.Path() + "/kdriver/{B616C379-0EAA-43B2-BE14-2F71FBCF967F}").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing else is left in the class folder: the hidden name was renamed.
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(folder.Path() + "/kdriver/{36FC9E60-C465-11CF-8056-444553400000}")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1u);

    std::string error;
    // A taken name, a name starting with a dot and class 5 are each refused with null, and Find
    // and Boards still see only the two good boards.
    EXPECT_EQ(host.Add(DefaultBoard(6, "1"), &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(host.Add(DefaultBoard(6, ".hidden"), &error), nullptr);
    EXPECT_EQ(host.Add(DefaultBoard(5, "x"), &error), nullptr);
    EXPECT_EQ(host.Find(11, "slot-2"), pcie);
    EXPECT_EQ(host.Boards().size(), 2u);
}

TEST_F(BoardHostTest, TheSocketsGoWithTheHost) {
    std::string path = board->Path();
    {
        BoardHost other(folder.Path() + "/other");
        Board* b = other.Add(DefaultBoard(12, "7"));
        ASSERT_NE(b, nullptr);
        path = b->Path();
        EXPECT_TRUE(IsSocket(path));
    }
    // Leaving the scope destroys other, which removes the socket it published.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(BoardHostFolder, RefusesAFolderOthersCanWriteOrOneTooLong) {
    TempFolder folder;
    ::chmod(folder.Path().c_str(), 0777);
    BoardHost open(folder.Path());
    EXPECT_FALSE(open.Error().empty());
    EXPECT_EQ(open.Add(DefaultBoard(6, "1")), nullptr);

    ::chmod(folder.Path().c_str(), 0700);
    // The 22-character temporary folder, a slash and 60 characters make an 83-character host
    // folder, which the host already refuses as too long when it is built.
    const std::string longFolder = folder.Path() + "/" + std::string(60, 'x');
    BoardHost tooLong(longFolder);
    EXPECT_NE(tooLong.Error().find("107"), std::string::npos) << tooLong.Error();
}

TEST_F(BoardHostTest, OneOpenerAtATimeAndAProbeChangesNothing) {
    {
        // A connection that never sends Open is only a probe: it neither marks the board open nor
        // blocks a later opener.
        RawClient probe(board->Path());
        EXPECT_TRUE(probe.Connected());
    }
    auto first = std::make_unique<RawClient>(board->Path());
    EXPECT_EQ(first->Open(), 0u);
    EXPECT_EQ(first->OpenedClass(), 6u);
    EXPECT_TRUE(board->IsOpen());
    RawClient second(board->Path());
    EXPECT_EQ(second.Open(), 5u) << "ERROR_ACCESS_DENIED";
    first.reset();
    // The board learns of the close from its own end of the socket, so the test waits instead of
    // checking at once.
    EXPECT_TRUE(Eventually([&] { return !board->IsOpen(); }));
    RawClient third(board->Path());
    EXPECT_EQ(third.Open(), 0u);
}

TEST_F(BoardHostTest, ARequestBeforeOpenEndsTheConnection) {
    RawClient c(board->Path());
    // Without an Open first, the board drops the connection and logs nothing.
    c.SendIoctl(1, code::kIdentify, BlockBytes());
    EXPECT_TRUE(c.WaitForEnd());
    EXPECT_TRUE(board->Requests().empty());
}

TEST_F(BoardHostTest, SynchronousRequestsAreDoneAtOnce) {
    auto c = Opened();
    // The 10-byte tail is answered in full: the DONE frame carries kBlockSize + 10 bytes, and the
    // log records that length.
    c->SendIoctl(7, code::kIdentify, BlockBytes(10));
    kdriver::Frame done = Expect(*c, FrameKind::kDone, 7);
    EXPECT_EQ(done.status, 0u);
    ASSERT_EQ(done.data.size(), layout::kBlockSize + 10);
    EXPECT_EQ(done.data[layout::kDeviceId], 4);

    c->SendIoctl(8, code::kWriteParameters, BlockBytes().U16(layout::kScanCount, 12).U32(layout::kTriggerTimeout, 60000));
    EXPECT_EQ(Expect(*c, FrameKind::kDone, 8).status, 0u);
    ASSERT_TRUE(board->Parameters());
    EXPECT_EQ(board->Parameters()->scanCount, 12);

    const auto log = board->Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, code::kIdentify);
    EXPECT_EQ(log[0].length, layout::kBlockSize + 10);
    EXPECT_TRUE(log[1].decoded);
    EXPECT_EQ(log[1].fields.triggerTimeout, 60000u);
    EXPECT_FALSE(log[1].cancelled);
}

TEST_F(BoardHostTest, UnknownCodesAndBadLengthsAreRefused) {
    auto c = Opened();
    // An unknown code gets status 1. A wrong length, 100 bytes for a parameter write or a plain
    // block for a channel request, gets 87 and no data.
    c->SendIoctl(1, 0x90002FFC, BlockBytes());
    EXPECT_EQ(Expect(*c, FrameKind::kDone, 1).status, 1u);
    c->SendIoctl(2, code::kWriteParameters, std::vector<uint8_t>(100));
    kdriver::Frame done = Expect(*c, FrameKind::kDone, 2);
    EXPECT_EQ(done.status, 87u);
    EXPECT_TRUE(done.data.empty());
    c->SendIoctl(3, code::kChannelRequest, BlockBytes());
    EXPECT_EQ(Expect(*c, FrameKind::kDone, 3).status, 87u);
    EXPECT_EQ(board->Requests().size(), 3u) << "refused requests are logged too";
}

TEST_F(BoardHostTest, AnAcquisitionPendsAndTakesItsTimeOnTheClock) {
    auto c = Opened();
    c->SendIoctl(1, code::kWriteParameters, BlockBytes().Acquisition(250, 800, 2048).U16(layout::kWorkMode, 1)
                                                    .U16(layout::kScanCount, 4));
    Expect(*c, FrameKind::kDone, 1);
    // Records are cleared after the parameter write, so only the acquisition's pause is counted.
    clock.ClearRecords();
    c->SendIoctl(2, code::kAcquire, BlockBytes());
    Expect(*c, FrameKind::kPending, 2);
    kdriver::Frame done = Expect(*c, FrameKind::kDone, 2);
    EXPECT_EQ(done.status, 0u);
    EXPECT_GT(testing::I32(done.data, layout::kScanData + 4 * 1126), 100 * (1000 + 1000));
    // 250 x 800 / 8 MHz = 25 ms per scan, four averaged scans.
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{100});

    // The time scale multiplies the pause: 100 ms x 0.5 is 50 ms, and at scale 0 no pause is taken
    // at all, rather than one of 0 ms.
    host.SetTimeScale(0.5);
    clock.ClearRecords();
    c->SendIoctl(3, code::kAcquire, BlockBytes());
    Expect(*c, FrameKind::kPending, 3);
    Expect(*c, FrameKind::kDone, 3);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{50});

    host.SetTimeScale(0);
    clock.ClearRecords();
    c->SendIoctl(4, code::kAcquire, BlockBytes());
    Expect(*c, FrameKind::kPending, 4);
    Expect(*c, FrameKind::kDone, 4);
    EXPECT_TRUE(clock.Pauses().empty());
}

TEST_F(BoardHostTest, SlowAnswers) {
    auto c = Opened();
    // A code given to SetSlow limits the delay to that code, so GetInputs runs without a pause;
    // SetSlow(7) with no code then delays every request, GetInputs included.
    board->SetSlow(40, code::kIdentify);
    c->SendIoctl(1, code::kGetInputs, BlockBytes());
    Expect(*c, FrameKind::kDone, 1);
    EXPECT_TRUE(clock.Pauses().empty());
    c->SendIoctl(2, code::kIdentify, BlockBytes());
    Expect(*c, FrameKind::kDone, 2);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{40});
    board->SetSlow(7);
    clock.ClearRecords();
    c->SendIoctl(3, code::kGetInputs, BlockBytes());
    Expect(*c, FrameKind::kDone, 3);
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{7});
}

TEST_F(BoardHostTest, AStalledRequestGetsNoAnswerUntilReleasedOrCancelled) {
    auto c = Opened();
    board->StallNext(code::kAcquire);
    c->SendIoctl(1, code::kAcquire, BlockBytes());
    c->SendIoctl(2, code::kGetInputs, BlockBytes());
    Expect(*c, FrameKind::kDone, 2);  // the stalled one sent nothing, not even PENDING
    c->SendCancel(1);
    // The cancel is recorded while the request stays stalled, and releasing it afterwards sends
    // nothing for id 1, since the next frames expected are those of request 3.
    ASSERT_TRUE(board->WaitForCancels(code::kAcquire, 1));
    board->ReleaseStalled();
    c->SendIoctl(3, code::kAcquire, BlockBytes());
    Expect(*c, FrameKind::kPending, 3);
    Expect(*c, FrameKind::kDone, 3);

    board->StallNext(code::kSetOutputs);
    c->SendIoctl(4, code::kSetOutputs, BlockBytes().U32(layout::kOutputWord, 1 | 1u << 16));
    ASSERT_TRUE(board->WaitForRequests(code::kSetOutputs, 1));
    // A stalled SetOutputs has not taken effect yet; the outputs change only once the request is
    // released.
    EXPECT_EQ(board->Outputs(), 0);
    board->ReleaseStalled();
    EXPECT_EQ(Expect(*c, FrameKind::kDone, 4).status, 0u);
    EXPECT_EQ(board->Outputs(), 1);
    const auto acquisitions = board->Requests(code::kAcquire);
    ASSERT_EQ(acquisitions.size(), 2u);
    EXPECT_TRUE(acquisitions[0].cancelled);
    EXPECT_FALSE(acquisitions[1].cancelled);
}

TEST_F(BoardHostTest, ARequestCancelledWhileItWaitsIsNeverAnswered) {
    auto c = Opened();
    board->SetSlow(1000, code::kAcquire);
    // On a clock that runs, the wait can be cut short.
    {
        win::FastTimeSource fast(1);
        c->SendIoctl(1, code::kAcquire, BlockBytes());
        Expect(*c, FrameKind::kPending, 1);
        ASSERT_TRUE(board->WaitForRequests(code::kAcquire, 1));
        c->SendCancel(1);
        ASSERT_TRUE(board->WaitForCancels(code::kAcquire, 1));
        board->SetSlow(0, code::kAcquire);
        // Request 2's DONE being the next frame shows that request 1 got no answer after its
        // cancel.
        c->SendIoctl(2, code::kGetInputs, BlockBytes());
        Expect(*c, FrameKind::kDone, 2);
        c->SendIoctl(3, code::kAcquire, BlockBytes());
        Expect(*c, FrameKind::kPending, 3);
        Expect(*c, FrameKind::kDone, 3);
    }
}

TEST_F(BoardHostTest, PendingOutOfTurn) {
    auto c = Opened();
    // With the flag on, a parameter write, otherwise answered at once, first sends PENDING;
    // clearing the flag brings back the single DONE.
    board->PendOutOfTurn(code::kWriteParameters);
    c->SendIoctl(1, code::kWriteParameters, BlockBytes());
    Expect(*c, FrameKind::kPending, 1);
    Expect(*c, FrameKind::kDone, 1);
    board->PendOutOfTurn(code::kWriteParameters, false);
    c->SendIoctl(2, code::kWriteParameters, BlockBytes());
    Expect(*c, FrameKind::kDone, 2);
}

TEST_F(BoardHostTest, UnplugTellsTheOpenerAndPlugBringsTheBoardBack) {
    auto c = Opened();
    board->StallNext(code::kAcquire);
    c->SendIoctl(1, code::kAcquire, BlockBytes());
    ASSERT_TRUE(board->WaitForRequests(code::kAcquire, 1));
    // Unplug removes the socket, sends REMOVED with id 0, ends the stream cleanly and marks the
    // stalled acquisition abandoned; new connections fail until Plug publishes the socket again.
    board->Unplug();
    EXPECT_FALSE(IsSocket(board->Path()));
    EXPECT_FALSE(board->IsPlugged());
    Expect(*c, FrameKind::kRemoved, 0);
    EXPECT_TRUE(c->WaitForEnd());
    EXPECT_FALSE(c->Malformed());
    EXPECT_TRUE(board->Requests(code::kAcquire).at(0).abandoned);
    EXPECT_FALSE(RawClient(board->Path()).Connected());

    ASSERT_TRUE(board->Plug());
    EXPECT_TRUE(IsSocket(board->Path()));
    auto again = Opened();
    again->SendIoctl(1, code::kIdentify, BlockBytes());
    EXPECT_EQ(Expect(*again, FrameKind::kDone, 1).status, 0u);
}

TEST_F(BoardHostTest, RemovalDuringARequestAndTheReplug) {
    auto c = Opened();
    // With a pause given, the board is removed after the acquisition's PENDING and plugged back
    // once 300 ms pass on the clock; with none, as for the identify below, it stays unplugged.
    board->RemoveDuringNext(code::kAcquire, 300);
    clock.ClearRecords();
    c->SendIoctl(1, code::kAcquire, BlockBytes());
    Expect(*c, FrameKind::kPending, 1);
    Expect(*c, FrameKind::kRemoved, 0);
    EXPECT_TRUE(c->WaitForEnd());
    // The stepped clock moves by the pause at once: the board is back.
    EXPECT_TRUE(Eventually([&] { return board->IsPlugged(); }));
    EXPECT_EQ(clock.Pauses(), std::vector<uint32_t>{300});
    auto again = Opened();
    board->RemoveDuringNext(code::kIdentify);
    again->SendIoctl(1, code::kIdentify, BlockBytes());
    Expect(*again, FrameKind::kRemoved, 0);
    EXPECT_TRUE(again->WaitForEnd());
    EXPECT_FALSE(board->IsPlugged());
}

TEST_F(BoardHostTest, BrokenAnswers) {
    struct Case {
        BrokenAnswer how;
        bool malformed;  // the codec refuses the stream itself
    } cases[] = {
        {BrokenAnswer::WrongMagic, true},
        {BrokenAnswer::LongDone, false},
        {BrokenAnswer::UnknownId, false},
        {BrokenAnswer::CutFrame, false},
    };
    for (const Case& k : cases) {
        // Each case opens afresh and waits for the board to see the close before the next case,
        // since only one opener is allowed.
        auto c = Opened();
        board->BreakNextAnswer(code::kIdentify, k.how);
        c->SendIoctl(5, code::kIdentify, BlockBytes());
        auto f = c->Next();
        EXPECT_EQ(c->Malformed(), k.malformed);
        switch (k.how) {
            case BrokenAnswer::LongDone:
                ASSERT_TRUE(f);
                EXPECT_EQ(f->id, 5u);
                // LongDone answers 16 bytes beyond the block and the codec still takes it; of
                // these cases only WrongMagic is refused by the codec itself.
                EXPECT_EQ(f->data.size(), layout::kBlockSize + 16);
                break;
            case BrokenAnswer::UnknownId:
                ASSERT_TRUE(f);
                EXPECT_NE(f->id, 5u);
                break;
            case BrokenAnswer::CutFrame:
                EXPECT_FALSE(f);
                EXPECT_TRUE(c->Ended());
                EXPECT_TRUE(c->CutInsideFrame());
                break;
            case BrokenAnswer::WrongMagic:
                EXPECT_FALSE(f);
                break;
        }
        c.reset();
        EXPECT_TRUE(Eventually([&] { return !board->IsOpen(); }));
    }
    // Only the next answer was broken.
    auto c = Opened();
    c->SendIoctl(6, code::kIdentify, BlockBytes());
    EXPECT_EQ(Expect(*c, FrameKind::kDone, 6).data.size(), layout::kBlockSize);
}

TEST_F(BoardHostTest, ChannelRequestsWaitForAnEvent) {
    auto c = Opened();
    // A channel request is 80 bytes, unlike the plain block refused earlier, and each one pends
    // until the board raises an event.
    std::vector<uint8_t> request(80, 0);
    c->SendIoctl(1, code::kChannelRequest, request);
    c->SendIoctl(2, code::kChannelRequest, request);
    Expect(*c, FrameKind::kPending, 1);
    Expect(*c, FrameKind::kPending, 2);
    c->SendCancel(2);
    ASSERT_TRUE(board->WaitForCancels(code::kChannelRequest, 1));
    // The event completes only the uncancelled request 1, with its two values at bytes 8 and 12 of
    // the answer; request 2 gets nothing.
    board->ChannelEvent(0xA, 0xB);
    kdriver::Frame done = Expect(*c, FrameKind::kDone, 1);
    ASSERT_EQ(done.data.size(), 80u);
    EXPECT_EQ(W32(done.data, 8), 0xAu);
    EXPECT_EQ(W32(done.data, 12), 0xBu);
    c->SendIoctl(3, code::kIdentify, BlockBytes());
    Expect(*c, FrameKind::kDone, 3);
}

TEST_F(BoardHostTest, ClosingTheHandleAbandonsWhatIsOutstanding) {
    auto c = Opened();
    board->StallNext(code::kAcquire);
    c->SendIoctl(1, code::kAcquire, BlockBytes());
    ASSERT_TRUE(board->WaitForRequests(code::kAcquire, 1));
    // Dropping the connection marks the outstanding request abandoned but not cancelled, since no
    // cancel was sent.
    c.reset();
    EXPECT_TRUE(Eventually([&] { return !board->IsOpen(); }));
    const auto log = board->Requests(code::kAcquire);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].abandoned);
    EXPECT_FALSE(log[0].cancelled);
}

TEST_F(BoardHostTest, ObservationOfLinesAndBus) {
    auto c = Opened();
    // The word 0x7 | 5 << 16 leaves the outputs at 5.
    c->SendIoctl(1, code::kSetOutputs, BlockBytes().U32(layout::kOutputWord, 0x7 | 5u << 16));
    Expect(*c, FrameKind::kDone, 1);
    EXPECT_EQ(board->Outputs(), 5);
    board->SetInputs(2);
    c->SendIoctl(2, code::kGetInputs, BlockBytes().U16(layout::kInputSelect, 7));
    EXPECT_EQ(W16(Expect(*c, FrameKind::kDone, 2).data, layout::kInputLevels), 2);
    // The latch mode rides in the high byte of the select word: 3 << 8 | 7 gives latch 3.
    c->SendIoctl(3, code::kSetLatchMode, BlockBytes().U16(layout::kInputSelect, 3 << 8 | 7));
    Expect(*c, FrameKind::kDone, 3);
    EXPECT_EQ(board->Latch(), 3);
    // The spoiled image is still read whole: mode 128 returns it in the answer's tail from
    // kTailStart, and its stored checksum at byte 2 no longer matches the computed one.
    board->SpoilEeprom(kFrontEndAddress, ImageFault::Checksum);
    c->SendIoctl(4, code::kI2cTransfer, BlockBytes(256).I2c(kFrontEndAddress, 128, 0, 0));
    kdriver::Frame done = Expect(*c, FrameKind::kDone, 4);
    const Image image = *board->Eeprom(kFrontEndAddress);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), done.data.begin() + layout::kTailStart));
    EXPECT_NE(layout::Get16(image.data(), 2), ComputeChecksum(image));
    ASSERT_EQ(board->BusLog().size(), 1u);
    EXPECT_EQ(board->BusLog()[0].mode, 128);
    board->ClearBusLog();
    EXPECT_TRUE(board->BusLog().empty());
    // The next acquisition reports driver error 113 in its answer block.
    board->SetDriverError(code::kAcquire, 113, 2);
    c->SendIoctl(5, code::kAcquire, BlockBytes());
    Expect(*c, FrameKind::kPending, 5);
    EXPECT_EQ(W16(Expect(*c, FrameKind::kDone, 5).data, layout::kDriverError), 113);
}

}  // namespace
}  // namespace sim::board
