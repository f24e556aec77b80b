// The manager, connect sequence, time-outs and connection faults against the box.
#include <cstring>

#include "box_fixture.h"

using namespace linqo_test;
using linqo_box::Fault;
using Clock = std::chrono::steady_clock;

namespace {
// Whole milliseconds since t on the steady clock, truncated by duration_cast, so the time-out
// bounds are unaffected by wall-clock changes.
int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}
}  // namespace

TEST_F(BoxTest, ConnectRunsHelloInformationAndClock) {
    box.Settings().interfaceId = 0x0042;
    box.Settings().firmwareVersion = 171;
    // Right after Connected returns, the box has logged exactly the two connect requests, 0x0010
    // and then 0x0014.
    CLinqoDevice* d = Connected();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsConnected());
    EXPECT_EQ(box.RequestCommands(), (std::vector<uint16_t>{0x0010, 0x0014}));

    // A 6-byte caller record gets 6 bytes, not the 8 the device keeps.
    uint8_t raw[8];
    std::memset(raw, 0xEE, sizeof raw);
    // The record's first two bytes hold its size, 6, in little-endian order; the copy length
    // follows from this, not from the device's own record.
    raw[0] = 6;
    raw[1] = 0;
    ASSERT_TRUE(d->GetHelloStatus(reinterpret_cast<LinqoHelloStatus*>(raw)));
    // Bytes 2 and 3 carry the interface id set on the box at the top of the test.
    EXPECT_EQ(linqo::Get16(raw + 2), 0x0042);
    EXPECT_EQ(raw[6], 0xEE);
    EXPECT_EQ(raw[7], 0xEE);

    LinqoDeviceInfo info{};
    // A size of 32 is accepted here, and 31 is refused below with LinqoErrBadArgument.
    info.size = 32;
    ASSERT_TRUE(d->GetDeviceInfo(&info));
    EXPECT_EQ(info.firmwareVersion, 171);
    EXPECT_EQ(info.infoValid, 1);
    EXPECT_EQ(info.field24, 0x11223344u);
    info.size = 31;
    EXPECT_FALSE(d->GetDeviceInfo(&info));
    EXPECT_EQ(d->GetLastError(), LinqoErrBadArgument);

    // The clock request carried the time it reports.
    const std::vector<linqo_box::Bytes> requests = box.Requests();
    // The second request, command 0x0014, is 36 bytes long and carries the clock that was sent.
    ASSERT_EQ(requests[1].size(), 36u);
    win::SYSTEMTIME st{};
    LinqoFileTime ft{};
    EXPECT_TRUE(d->GetClockSetTime(&st, &ft));
    // Bytes 32, 28 and 30 of that request must match the year, hour and second that
    // GetClockSetTime reports, so the stored time is the one sent rather than a later reading.
    EXPECT_EQ(linqo::Get16(requests[1].data() + 32), st.wYear);
    EXPECT_EQ(requests[1][28], st.wHour);
    EXPECT_EQ(requests[1][30], st.wSecond);
    // A non-zero high word shows that the file time was filled in.
    EXPECT_GT(ft.dwHighDateTime, 0u);
}

TEST_F(BoxTest, SilentBoxEndsWithTimeoutAfterDefaultPlusAllowance) {
    struct Case {
        const char* what;
        bool hello;
        uint16_t ignored;
    } cases[] = {
        {"no hello: the connect request itself times out", false, 0},
        {"hello, then the device-information request goes unanswered", true, 0x0010},
    };
    for (const Case& c : cases) {
        linqo_box::LinqoBoxSim silent;
        silent.Settings().sendHello = c.hello;
        // Ignoring 0x0010 lets the hello through but leaves the first connect request unanswered.
        if (c.ignored) silent.SetFault(c.ignored, Fault::Ignore);
        ASSERT_TRUE(silent.Start());
        const auto start = Clock::now();
        CLinqoDevice* d = manager->CreateDevice(kLoopback, silent.Port());
        ASSERT_NE(d, nullptr);
        // CreateDevice returns at once while the connect is still running; the device stays busy
        // until the connect completes or times out.
        EXPECT_TRUE(d->IsBusy());
        EXPECT_TRUE(d->WaitForCompletion()) << c.what;
        const int64_t elapsed = MsSince(start);
        // The run must last at least the default time-out plus the allowance, less 20 ms of slack,
        // and must end within one second after that.
        EXPECT_GE(elapsed, kDefaultMs + kAllowanceMs - 20) << c.what;
        EXPECT_LT(elapsed, kDefaultMs + kAllowanceMs + 1000) << c.what;
        // A timed-out request ends aborted, not completed.
        EXPECT_FALSE(d->IsCompleted()) << c.what;
        EXPECT_TRUE(d->IsAborted()) << c.what;
        EXPECT_EQ(d->GetLastError(), LinqoErrTimeout) << c.what;
        EXPECT_TRUE(manager->ReleaseDevice(d));
        silent.Stop();
    }
}

TEST_F(BoxTest, HelloOutcomes) {
    struct Case {
        const char* what;
        uint16_t status;
        uint8_t type;
        size_t length;
        int32_t expect;
    } cases[] = {
        {"not ready", 0x8000, 2, 48, LinqoErrBoxNotReady},
        {"not ready (4)", 0x8000, 4, 48, LinqoErrBoxNotReady},
        {"refused 5", 0x8000, 5, 48, LinqoErrRefused5},
        {"refused 8", 0x8000, 8, 48, LinqoErrRefused8},
        {"unknown type", 0x8000, 9, 48, LinqoErrResponseFailed},
        {"short hello", 0x8000, 0, 40, LinqoErrHelloTooShort},
        {"status 0 is not a hello", 0x0000, 0, 48, LinqoErrResponseFailed},
        {"box status word", 0x1234, 0, 48, 0x1234},
    };
    // Each case starts a fresh box whose hello carries the status, type and length under test.
    for (const Case& c : cases) {
        linqo_box::LinqoBoxSim b;
        b.Settings().helloStatus = c.status;
        b.Settings().helloType = c.type;
        b.Settings().helloLength = c.length;
        ASSERT_TRUE(b.Start());
        CLinqoDevice* d = manager->CreateDevice(kLoopback, b.Port());
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->WaitForCompletion()) << c.what;
        // Status 0x8000 picks the result by type, a 40-byte hello is too short, status 0 counts as
        // a failed response, and any other status word comes back as the error itself.
        EXPECT_EQ(d->GetLastError(), c.expect) << c.what;
        // No request follows a failed hello.
        EXPECT_TRUE(b.RequestCommands().empty()) << c.what;
        EXPECT_TRUE(manager->ReleaseDevice(d));
        b.Stop();
    }
}

TEST_F(BoxTest, BoxClosingOrResettingMidRequestGivesConnectionLost) {
    for (Fault fault : {Fault::Close, Fault::Reset}) {
        linqo_box::LinqoBoxSim b;
        // The fault hits 0x0032, the digital-inputs command, so the connect sequence still
        // finishes and succeeds.
        b.SetFault(0x0032, fault);
        ASSERT_TRUE(b.Start());
        CLinqoDevice* d = manager->CreateDevice(kLoopback, b.Port());
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(d->WaitForCompletion());
        ASSERT_EQ(d->GetLastError(), 0);
        ASSERT_TRUE(d->RequestDigitalInputs(3));
        EXPECT_TRUE(d->WaitForCompletion());
        // Losing the connection completes the running request rather than aborting it, with
        // LinqoErrConnectionLost as its result.
        EXPECT_TRUE(d->IsCompleted());
        EXPECT_EQ(d->GetLastError(), LinqoErrConnectionLost);
        // The disconnect is noticed asynchronously, so the test polls for it.
        EXPECT_TRUE(WaitUntil([&] { return !d->IsConnected(); }));
        // The device stays usable for the caller, every request refused.
        EXPECT_FALSE(d->SetDigitalOutputs(1, 1));
        EXPECT_EQ(d->GetLastError(), LinqoErrConnectionLost);
        EXPECT_TRUE(manager->ReleaseDevice(d));
        b.Stop();
    }
}

TEST_F(BoxTest, ReplyJustBeforeTheBoxClosesIsStillHandled) {
    CLinqoDevice* d = Connected();
    ASSERT_NE(d, nullptr);
    // With 0x0032 ignored, the box leaves the reply to the test, which sends it by hand.
    box.SetFault(0x0032, Fault::Ignore);
    ASSERT_TRUE(d->RequestDigitalInputs(1));
    // Three requests means the two from connect plus this one, so the request has reached the box
    // before its reply is sent.
    ASSERT_EQ(box.WaitForRequests(3, 1000), 3u);
    ASSERT_TRUE(box.SendRaw(linqo_box::LinqoBoxSim::Frame(0x0032, 0, 0, {0x01, 0x00, 0x02, 0x00}, true)));
    // The box stops sending right after the reply, so the device must still process a frame that
    // arrived just before the close.
    box.CloseSending();
    EXPECT_EQ(Run(d, true), 0);
    EXPECT_TRUE(WaitUntil([&] { return !d->IsConnected(); }));
    uint16_t w2 = 0;
    // w1 may be null; the second 16-bit word of the payload, 2, lands in w2.
    ASSERT_TRUE(d->GetDigitalInputs(&w2, nullptr));
    EXPECT_EQ(w2, 2);
}

TEST_F(BoxTest, RepliesSplitOverManyReadsAndGarbledHeaders) {
    // With splitReplies set, each reply reaches the device in pieces and has to be reassembled
    // before the request can complete.
    box.Settings().splitReplies = 7;
    CLinqoDevice* d = Connected();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->RequestDigitalInputs(0x7));
    EXPECT_EQ(Run(d, true), 0);
    uint16_t w1 = 0, w2 = 0;
    ASSERT_TRUE(d->GetDigitalInputs(&w2, &w1));
    EXPECT_EQ(w1, 0x0005);
    EXPECT_EQ(w2, 0x0005);

    // From here on the box sends its 0x0031 reply with a broken header.
    box.SetFault(0x0031, Fault::GarbledHeader);
    ASSERT_TRUE(d->SetDigitalOutputs(1, 1));
    // A bad header fails the running request as rejected; its detail 3 is framing error 2, the
    // code the framer test prints as E2.
    EXPECT_EQ(Run(d, true), LinqoErrFrameRejected);
    EXPECT_EQ(d->GetErrorDetail3(), 2u);  // bad header
    // A bad header alone does not drop the connection.
    EXPECT_TRUE(d->IsConnected());
}

TEST_F(BoxTest, MergedFramesAndAStrayFrameAfterCompletion) {
    CLinqoDevice* d = Connected();
    ASSERT_NE(d, nullptr);
    box.SetFault(0x0032, Fault::Ignore);
    ASSERT_TRUE(d->RequestDigitalInputs(1));
    ASSERT_EQ(box.WaitForRequests(3, 1000), 3u);
    // The payload {1, 0, 9, 0} reads back as w1 = 1 and w2 = 9.
    linqo_box::Bytes reply = linqo_box::LinqoBoxSim::Frame(0x0032, 0, 0, {0x01, 0x00, 0x09, 0x00}, true);
    // An event no handler knows, in the same write as the reply.
    const linqo_box::Bytes stray = linqo_box::LinqoBoxSim::Frame(0x0077, 0x02, 0, {}, true);
    // Appending puts the reply and the stray frame in one write, so both can reach the device in a
    // single read.
    reply.insert(reply.end(), stray.begin(), stray.end());
    ASSERT_TRUE(box.SendRaw(reply));
    ASSERT_TRUE(d->WaitForCompletion());
    // The pause gives the reader time to handle the stray frame before the state is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A stray frame after completion leaves the finished result at 0.
    EXPECT_TRUE(d->IsCompleted());
    EXPECT_EQ(d->GetLastError(), 0);
    uint16_t w1 = 0, w2 = 0;
    ASSERT_TRUE(d->GetDigitalInputs(&w2, &w1));
    EXPECT_EQ(w1, 1);
    EXPECT_EQ(w2, 9);

    // A stray frame while a request runs still ends it as rejected.
    ASSERT_TRUE(d->RequestDigitalInputs(1));
    ASSERT_TRUE(box.SendRaw(stray));
    // 0x0032 is still ignored, so the stray frame is the only thing that ends this request.
    EXPECT_EQ(Run(d, true), LinqoErrFrameRejected);
}

TEST_F(BoxTest, CloseNoticeAndLateReply) {
    CLinqoDevice* d = Connected();
    ASSERT_NE(d, nullptr);
    // 0x0031, the digital-outputs command, is ignored, so only frames the test sends can end the
    // request.
    box.SetFault(0x0031, Fault::Ignore);
    ASSERT_TRUE(d->SetDigitalOutputs(1, 2));
    // The 0xF010 close notice ends the request with LinqoErrConnectionClosed, and its 0x0033 shows
    // up as detail 3.
    ASSERT_TRUE(box.SendRaw(linqo_box::LinqoBoxSim::Frame(0xF010, 0x02, 0x0033, {}, false)));
    EXPECT_EQ(Run(d, true), LinqoErrConnectionClosed);
    EXPECT_EQ(d->GetErrorDetail3(), 0x33u);

    // A reply after the time-out is dropped; the result stays the time-out.
    ASSERT_TRUE(d->SetDigitalOutputs(1, 2));
    EXPECT_EQ(Run(d, true), LinqoErrTimeout);
    // This reply arrives after the time-out and must not change the stored result.
    ASSERT_TRUE(box.SendRaw(linqo_box::LinqoBoxSim::Frame(0x0031, 0, 0, {}, true)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(d->GetLastError(), LinqoErrTimeout);
    // The next request is not ended early by the old timer.
    box.SetFault(0x0031, Fault::None);
    ASSERT_TRUE(d->SetDigitalOutputs(3, 4));
    // Outputs 3 and 4 reach the box, so the request ran until its own reply arrived.
    EXPECT_EQ(Run(d, true), 0);
    EXPECT_EQ(box.Outputs(0), 3);
    EXPECT_EQ(box.Outputs(1), 4);
}

TEST_F(BoxTest, BusyChannelRefusesTheNextRequest) {
    // Connect hands back the device without waiting for the connect sequence.
    CLinqoDevice* d = Connect();
    ASSERT_NE(d, nullptr);
    // The connect request is still running.
    EXPECT_FALSE(d->SetDigitalOutputs(1, 1));
    // The second request is refused at once with LinqoErrBusy, and the running connect still ends
    // with 0.
    EXPECT_EQ(d->GetLastError(), LinqoErrBusy);
    EXPECT_TRUE(d->WaitForCompletion());
    EXPECT_EQ(d->GetLastError(), 0);
}

TEST_F(BoxTest, ManagerOperations) {
    // Address 0 is refused: no device is returned and the manager's error is -1.
    EXPECT_EQ(manager->CreateDevice(0, 1234), nullptr);
    EXPECT_EQ(manager->GetLastError(), -1);
    // Open is refused here, with the same error, -1.
    EXPECT_FALSE(manager->Open());
    EXPECT_EQ(manager->GetLastError(), -1);
    EXPECT_FALSE(manager->ReleaseDevice(nullptr));

    // No box listening: the connect fails.
    linqo_box::LinqoBoxSim gone;
    // Starting and then stopping a box leaves a port that nothing listens on.
    ASSERT_TRUE(gone.Start());
    const uint16_t port = gone.Port();
    gone.Stop();
    EXPECT_EQ(manager->CreateDevice(kLoopback, port), nullptr);
    EXPECT_EQ(manager->GetLastError(), -1);

    // Two devices left open are released by delete.
    ASSERT_TRUE(box.Start());
    CLinqoDevice* a = Connected();
    CLinqoDevice* b = Connected();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(WaitUntil([&] { return box.Connections() == 2; }));
    // Deleting the manager closes both connections without any ReleaseDevice call, and the box's
    // count drops to 0.
    Linqo_DeleteCommManager(manager);
    EXPECT_TRUE(WaitUntil([&] { return box.Connections() == 0; }));
    manager = Linqo_CreateCommManager();
    // A newly created manager refuses CreateDevice and Close until Open succeeds.
    EXPECT_EQ(manager->CreateDevice(kLoopback, box.Port()), nullptr);  // closed
    EXPECT_EQ(manager->GetLastError(), -1);
    EXPECT_FALSE(manager->Close());
    ASSERT_TRUE(manager->Open());
}

TEST_F(BoxTest, PortZeroSelectsTheBoxDefaultPort) {
    // Port 0 should reach linqo::kDefaultPort, so the box must listen there; if it cannot bind
    // that port, the test is skipped.
    if (!box.Start(linqo::kDefaultPort)) GTEST_SKIP() << "port 9668 is taken on this machine";
    CLinqoDevice* d = manager->CreateDevice(kLoopback, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->WaitForCompletion());
    EXPECT_EQ(d->GetLastError(), 0);
}

// Replies carry their command code and nothing that names the request they answer.
TEST_F(BoxTest, LateReplyNeverCompletesALaterRequestOfItsKind) {
    // The size field gets the struct's own size and the count 1; because the object is static, the
    // lambda below can use it without a capture.
    static LinqoCoefficientSetup coefficients{sizeof(LinqoCoefficientSetup), 1, {}};
    struct Case {
        const char* what;
        uint16_t command;
        std::function<bool(CLinqoDevice*)> first;
        std::function<bool(CLinqoDevice*)> second;
        linqo_box::Bytes firstPayload;
        linqo_box::Bytes secondPayload;
    } cases[] = {
        {"the same operation", 0x0032, [](CLinqoDevice* d) { return d->RequestDigitalInputs(1); },
         [](CLinqoDevice* d) { return d->RequestDigitalInputs(2); }, {0x01, 0x00, 0x0A, 0x00},
         {0x02, 0x00, 0x0B, 0x00}},
        {"two operations that share a command", 0x0014, [](CLinqoDevice* d) { return d->SendChannelBlocks(1); },
         [](CLinqoDevice* d) { return d->SendCoefficientSetup(&coefficients); }, {}, {}},
    };
    // In the second case, SendChannelBlocks and SendCoefficientSetup share command 0x0014, so
    // skipping the late reply cannot depend on which operation is waiting.
    for (const Case& c : cases) {
        manager->SetDefaultTimeout(60000);  // time-outs run out only when the test says so
        CLinqoDevice* d = Connected();
        ASSERT_NE(d, nullptr) << c.what;
        // Request counts are taken relative to before, because the connect requests are already
        // logged.
        const size_t before = box.Requests().size();
        // The box ignores the command, so the first request gets no reply of its own.
        box.SetFault(c.command, Fault::Ignore);
        ASSERT_TRUE(c.first(d)) << c.what;
        ASSERT_EQ(box.WaitForRequests(before + 1, 1000), before + 1) << c.what;
        // The test expires the first request itself instead of waiting 60 s; its result is then
        // LinqoErrTimeout.
        ExpireCommand(d);
        EXPECT_EQ(d->GetLastError(), LinqoErrTimeout) << c.what;

        // The late reply (an error status) and the second request's own reply come together.
        ASSERT_TRUE(c.second(d)) << c.what;
        ASSERT_EQ(box.WaitForRequests(before + 2, 1000), before + 2) << c.what;
        // The late reply comes first, with status 0x0055 and the first payload; the second
        // request's own reply follows in the same write.
        linqo_box::Bytes replies = linqo_box::LinqoBoxSim::Frame(c.command, 0, 0x0055, c.firstPayload, true);
        const linqo_box::Bytes own = linqo_box::LinqoBoxSim::Frame(c.command, 0, 0, c.secondPayload, true);
        replies.insert(replies.end(), own.begin(), own.end());
        ASSERT_TRUE(box.SendRaw(replies)) << c.what;
        // A result of 0 shows the device skipped the late reply, which carries the error status,
        // and took the reply after it.
        EXPECT_EQ(Run(d, true), 0) << c.what;
        if (c.command == 0x0032) {
            uint16_t w1 = 0, w2 = 0;
            // w1 = 2 and w2 = 0x0B come from the second payload, not the first, whose word is
            // 0x0A.
            ASSERT_TRUE(d->GetDigitalInputs(&w2, &w1));
            EXPECT_EQ(w1, 2) << c.what;
            EXPECT_EQ(w2, 0x0B) << c.what;
        }

        // Nothing is owed any more: the next request gets the next reply.
        ASSERT_TRUE(c.second(d)) << c.what;
        ASSERT_EQ(box.WaitForRequests(before + 3, 1000), before + 3) << c.what;
        // Only the request's own reply is sent; a result of 0 shows no further reply is still
        // being skipped.
        ASSERT_TRUE(box.SendRaw(own)) << c.what;
        EXPECT_EQ(Run(d, true), 0) << c.what;
        // Clearing the fault matters because 0x0014 is also one of the connect requests.
        box.SetFault(c.command, Fault::None);
        EXPECT_TRUE(manager->ReleaseDevice(d));
    }
}

TEST_F(BoxTest, AConnectionThatFailedItsHelloIsClosed) {
    // A hello built by hand, later sent as the good hello after a failure.
    const linqo_box::Bytes hello = linqo_box::LinqoBoxSim::Frame(
        0xF000, 0x02, 0x8000, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}, true);
    linqo_box::Bytes shortHello = hello;
    // Truncated to 40 bytes, with the length field at offset 8 rewritten to match, so the frame is
    // well formed but too short for a hello.
    shortHello.resize(40);
    linqo::Put32(shortHello.data() + 8, 40);
    linqo_box::Bytes wrongStatus = hello;
    // The status word at offset 6 is replaced; HelloOutcomes shows such a word comes back as the
    // error itself.
    linqo::Put16(wrongStatus.data() + 6, 0x1234);
    linqo_box::Bytes badMagic = linqo_box::LinqoBoxSim::Frame(0x0032, 0, 0, {}, true);
    // Changing the first byte breaks the magic.
    badMagic[0] = 0xB4;
    const struct Case {
        const char* what;
        linqo_box::Bytes first;
        int32_t expect;
    } cases[] = {
        {"a reply before the hello", linqo_box::LinqoBoxSim::Frame(0x0032, 0, 0, {1, 0, 2, 0}, true),
         LinqoErrFrameRejected},
        {"a close notice before the hello", linqo_box::LinqoBoxSim::Frame(0xF010, 0x02, 0x33, {}, false),
         LinqoErrFrameRejected},
        {"a bad header before the hello", badMagic, LinqoErrFrameRejected},
        {"a hello too short", shortHello, LinqoErrHelloTooShort},
        {"a hello with another status word", wrongStatus, 0x1234},
    };
    for (const Case& c : cases) {
        linqo_box::LinqoBoxSim b;
        // The box stays silent, so the test decides which frame the device sees first.
        b.Settings().sendHello = false;
        ASSERT_TRUE(b.Start());
        CLinqoDevice* d = manager->CreateDevice(kLoopback, b.Port());
        ASSERT_NE(d, nullptr) << c.what;
        // The test waits until the box holds the connection before sending its frame.
        ASSERT_TRUE(WaitUntil([&] { return b.Connections() == 1; })) << c.what;
        ASSERT_TRUE(b.SendRaw(c.first)) << c.what;
        ASSERT_TRUE(d->WaitForCompletion()) << c.what;
        // Any frame other than a hello, arriving first, ends the connect as LinqoErrFrameRejected.
        EXPECT_EQ(d->GetLastError(), c.expect) << c.what;
        // A good hello after that changes nothing: the connection is gone.
        b.SendRaw(hello);
        EXPECT_TRUE(WaitUntil([&] { return b.Connections() == 0; })) << c.what;
        EXPECT_FALSE(d->IsConnected()) << c.what;
        // No request ever went out, and the stored error is left unchanged.
        EXPECT_TRUE(b.RequestCommands().empty()) << c.what;
        EXPECT_EQ(d->GetLastError(), c.expect) << c.what;
        EXPECT_TRUE(manager->ReleaseDevice(d));

        // A new connect starts clean.
        b.Settings().sendHello = true;
        CLinqoDevice* again = manager->CreateDevice(kLoopback, b.Port());
        ASSERT_NE(again, nullptr) << c.what;
        EXPECT_TRUE(again->WaitForCompletion()) << c.what;
        EXPECT_EQ(again->GetLastError(), 0) << c.what;
        // The same box then sees a full connect, 0x0010 then 0x0014, so nothing carries over from
        // the failed connection.
        EXPECT_EQ(b.RequestCommands(), (std::vector<uint16_t>{0x0010, 0x0014})) << c.what;
        EXPECT_TRUE(manager->ReleaseDevice(again));
        b.Stop();
    }
}
