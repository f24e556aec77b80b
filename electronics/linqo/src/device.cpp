// Request channels, time-outs, completion and the status operations of a box device.
#include "device.h"

#include <chrono>
#include <iterator>
#include <thread>

#include "client_pool.h"
#include "manager.h"
#include "protocol.h"
#include "socket_server.h"
#include "timeout_manager.h"

namespace linqo {

// Added on top of the default time-out for the connect request: Initialise passes it to
// ArmTimeout, so with a defaultTimeoutMs of 2000 the hello and the first reply get 32000 ms
// together.
uint32_t LinqoTimings::connectAllowanceMs = 30000;
// After BeginReply, this value alone replaces the channel's deadline. It is not added to the
// default time-out.
uint32_t LinqoTimings::replyAllowanceMs = 1000;

namespace {
// One mutex and one condition serve every ManualEvent. This lets WaitEither sleep on two events at
// once. Because of it, Set must notify all waiters, and each waiter rechecks its own pair.
std::mutex g_eventLock;
std::condition_variable g_eventChanged;
}  // namespace

void ManualEvent::Set() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    set_ = true;
    g_eventChanged.notify_all();
}
void ManualEvent::Reset() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    set_ = false;
}
bool ManualEvent::IsSet() {
    std::lock_guard<std::mutex> guard(g_eventLock);
    return set_;
}
void ManualEvent::WaitEither(ManualEvent& a, ManualEvent& b) {
    std::unique_lock<std::mutex> guard(g_eventLock);
    // The predicate is checked under the lock before sleeping, so this returns at once if either
    // event is already set.
    g_eventChanged.wait(guard, [&] { return a.set_ || b.set_; });
}

void AutoEvent::Set() {
    std::lock_guard<std::mutex> guard(lock_);
    set_ = true;
    cv_.notify_one();
}
void AutoEvent::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    set_ = false;
}
// Clearing set_ after the wait consumes the signal whether or not it came in time. With ms of 0
// the flag is tested once and the call never sleeps.
bool AutoEvent::Wait(uint32_t ms) {
    std::unique_lock<std::mutex> guard(lock_);
    const bool signalled = cv_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return set_; });
    set_ = false;
    return signalled;
}

namespace {
// The command code of the reply that answers each op (0: none, the hello ends op 0).
constexpr uint16_t kReplyCommand[] = {
    0,
    kCmdEmpty,
    kCmdDeviceInfo,
    kCmdI2CTransfer,
    kCmdConfigure,
    kCmdStop,
    kCmdScanData,
    0,
    kCmdInputMode,
    kCmdDigitalOutputs,
    kCmdDigitalInputs,
    kCmdStreamStart,
    kCmdStreamStop,
    kCmdSetParameters,
    kCmdModeCommand,
    kCmdSetParameters,
    kCmdChannelData,
    kCmdSetParameters,
    kCmdSetParameters,
    kCmdChannelData,
    kCmdBlockBegin,
    kCmdBlockData,
    kCmdBlockEnd,
    kCmdBlockCancel,
    kCmdUnitTriggerPositions,
    kCmdUnitStatus,
};

// The table is indexed by LinqoOp value. Ops outside it, and ops 0 and 7, give 0, meaning no reply
// code is owed. Example: op 11 (kOpStreamStart) gives kCmdStreamStart.
uint16_t ReplyCommandOf(uint32_t op) { return op < std::size(kReplyCommand) ? kReplyCommand[op] : 0; }
}  // namespace

bool IsStreamingMode(uint16_t m) {
    // True only for the listed mode values.
    return m == 7 || (m >= 48 && m <= 51) || m == 0xFF21;
}

bool IsExternallyTimedMode(uint16_t m) {
    switch (m) {
    case 4: case 5: case 8: case 9: case 12: case 13: case 48: case 49: case 50: case 51: case 0xFF28:
        return true;
    default:
        return false;
    }
}

// Each context pairs a channel index with this device and is handed to its timer slot as the
// callback context. Without a time-out manager the slots stay at -1, and Initialise then returns
// false.
LinqoBoxDevice::LinqoBoxDevice(LinqoCommManager* owner, CLinqoTimeoutManager* timeoutManager,
                               uint32_t defaultTimeout)
    : defaultTimeoutMs(defaultTimeout), manager(owner), timeouts(timeoutManager) {
    contexts[0] = {0, this};
    contexts[1] = {1, this};
    if (timeouts) {
        command.timerSlot = timeouts->TakeSlot(&LinqoBoxDevice::OnTimerExpired, &contexts[0]);
        stream.timerSlot = timeouts->TakeSlot(&LinqoBoxDevice::OnTimerExpired, &contexts[1]);
    }
}

LinqoBoxDevice::~LinqoBoxDevice() {
    {
        // These locks are taken in the documented order: scan buffer, then FIFO, then device lock.
        boost::mutex::scoped_lock scan(scanBuffer.mutex);
        boost::mutex::scoped_lock fifoGuard(fifo.mutex);
        std::lock_guard<std::recursive_mutex> guard(lock);
        ResetChannel(false);
        ResetChannel(true);
        FreeStreamBuffers();
        scanBuffer.Free();
    }
    // Outside the device lock: giving a slot back waits for a running expiry.
    if (timeouts) {
        timeouts->GiveBack(command.timerSlot);
        timeouts->GiveBack(stream.timerSlot);
    }
    // The slots are marked as given back.
    command.timerSlot = stream.timerSlot = -1;
}

// --- channels ---

void LinqoBoxDevice::ResetChannel(bool s) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LinqoRequestChannel& ch = Channel(s);
    ch.state = LinqoRequestState::Idle;
    ch.queue.clear();
    if (!s) {
        commandResult = 0;
        detail1 = detail2 = 0;
        detail3 = 0;
    }
    // Raising the sequence makes any expiry already in flight for this channel carry a stale
    // token, so ExpireChannel ignores it.
    ++ch.armSequence;
    if (timeouts) timeouts->Cancel(ch.timerSlot);
    ch.done.Reset();
    ch.aborted.Reset();
    ch.armedMs = 0;
}

void LinqoBoxDevice::ArmTimeout(uint32_t extra, bool s) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The deadline is the default plus extra, plus five scan times while a stream runs with no
    // stop pending. Example: default 1000, extra 0, scanTime 200 gives 2000 ms.
    uint32_t t = defaultTimeoutMs + extra;
    if (streamRunning && !streamStopPending) t += 5 * scanTime;
    // If the unsigned sum wrapped below extra, extra alone is used.
    if (t < extra) t = extra;
    LinqoRequestChannel& ch = Channel(s);
    if (ch.state == LinqoRequestState::Sent) return;  // keeps the earlier deadline
    ch.state = LinqoRequestState::Sent;
    ch.done.Reset();
    ch.aborted.Reset();
    // A new sequence value means the timer's later expiry can be matched against this arming only.
    ++ch.armSequence;
    if (timeouts) timeouts->Set(ch.timerSlot, t, ch.armSequence);
    ch.armedMs = t;
}

bool LinqoBoxDevice::SendOp(uint32_t op, bool s) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LinqoRequestChannel& ch = Channel(s);
    // currentOp is recorded before dispatch so a reply handled on a pool thread can already match
    // it. It is cleared again if the dispatch is refused.
    ch.currentOp = op;
    CLinqoClientThreadPool* pool = manager ? manager->ClientPool() : nullptr;
    if (!connection || !pool || !pool->DispatchSend(connection, op)) {
        ch.currentOp = 0;
        return false;
    }
    return true;
}

bool LinqoBoxDevice::SendNextOp(bool s) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LinqoRequestChannel& ch = Channel(s);
    // An empty queue returns false. A queued 0 is popped and discarded, also returning false.
    if (ch.queue.empty()) return false;
    const uint32_t op = ch.queue.front();
    ch.queue.pop_front();
    if (op == 0) return false;
    if (SendOp(op, s)) {
        // The stream deadline adds one scan time and two default time-outs. Example: default 1000
        // and scanTime 200 give ArmTimeout(2200), so the deadline is 3200 ms, or 4200 ms while
        // streaming.
        if (s) ArmTimeout(scanTime + 2 * defaultTimeoutMs, true);
        else ArmTimeout(0, false);
        return true;
    }
    // Nothing can be sent without a connection: the command request ends here.
    ch.currentOp = 0;
    // Op 0 always routes to the command channel in Complete. A nonzero result is never chained, so
    // this cannot loop. The call returns true because a queued op was consumed.
    CompleteRequest(0, LinqoErrDispatchFailed);
    return true;
}

bool LinqoBoxDevice::BeginReply(uint32_t op) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The command channel is tried before the stream channel. The first channel that sent this op,
    // is not aborted and is still waiting moves to ReplyHandled with a fresh reply deadline. False
    // means no channel waits for the op.
    for (LinqoRequestChannel* ch : {&command, &stream}) {
        if (ch->state == LinqoRequestState::Sent && ch->currentOp == op && !ch->aborted.IsSet()) {
            ch->state = LinqoRequestState::ReplyHandled;
            ++ch->armSequence;
            if (timeouts) timeouts->Set(ch->timerSlot, LinqoTimings::replyAllowanceMs, ch->armSequence);
            return true;
        }
    }
    return false;
}

void LinqoBoxDevice::CompleteRequest(uint32_t op, int32_t result) { Complete(op, result, false, 0, 0, 0); }

void LinqoBoxDevice::CompleteRequestWithDetails(uint32_t op, int32_t result, uint16_t d1, uint16_t d2,
                                                uint32_t d3) {
    Complete(op, result, true, d1, d2, d3);
}

void LinqoBoxDevice::Complete(uint32_t op, int32_t result, bool withDetails, uint16_t d1, uint16_t d2,
                              uint32_t d3) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A stream-channel op completes the stream channel, also when its request has
    // already expired: a late stream reply must not end the command request.
    bool toStream = false;
    // Op 0 always ends the command channel. An op the command channel is handling goes there.
    // Otherwise an op the stream channel holds goes to the stream channel. A stream start or stop
    // the command channel does not hold is also sent to the stream side; there the check below
    // drops it unless the stream channel holds that op.
    if (op != 0) {
        if (command.currentOp == op && command.state == LinqoRequestState::ReplyHandled) toStream = false;
        else if (stream.currentOp == op) toStream = true;
        else if ((op == kOpStreamStart || op == kOpStreamStop) && command.currentOp != op) toStream = true;
    }
    if (toStream) {
        if (!stream.aborted.IsSet() && stream.currentOp == op) {
            streamResult = result;
            stream.state = LinqoRequestState::Done;
            stream.currentOp = 0;
            ++stream.armSequence;
            if (timeouts) timeouts->Cancel(stream.timerSlot);
            stream.aborted.Reset();
            stream.done.Set();
        }
    } else if (!command.aborted.IsSet()) {
        // On success the next queued op is sent, and the request stays open. ArmTimeout sees
        // ReplyHandled rather than Sent, so it arms a fresh deadline. Example: after Initialise, a
        // hello with result 0 sends kOpDeviceInfo, its reply sends kOpClockSet, and only the clock
        // reply sets done.
        const bool chained = result == 0 && SendNextOp(false);
        if (!chained) {
            if (withDetails) {
                detail1 = d1;
                detail2 = d2;
                detail3 = d3;
            }
            command.state = LinqoRequestState::Done;
            command.currentOp = 0;
            commandResult = result;
            ++command.armSequence;
            if (timeouts) timeouts->Cancel(command.timerSlot);
            command.aborted.Reset();
            command.done.Set();
        }
    }
    // After any completion, the stream queue advances when the stream channel is not waiting for a
    // reply.
    if (stream.state != LinqoRequestState::Sent && stream.state != LinqoRequestState::ReplyHandled)
        SendNextOp(true);
}

void LinqoBoxDevice::RejectFrame(uint16_t d1, uint16_t d2, uint32_t d3) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A frame that belongs to no request must not fail one that completed before it.
    if (IsBusy() && !command.aborted.IsSet()) {
        // Op 0 routes this to the command channel and stores the three details.
        CompleteRequestWithDetails(0, LinqoErrFrameRejected, d1, d2, d3);
        return;
    }
    if (stream.state != LinqoRequestState::Sent && stream.state != LinqoRequestState::ReplyHandled)
        SendNextOp(true);
}

void LinqoBoxDevice::OnTimerExpired(void* context, uint32_t token, uint32_t) {
    auto* ctx = static_cast<TimeoutContext*>(context);
    // Channel 1 is the stream channel; the third argument is not used.
    if (ctx && ctx->device) ctx->device->ExpireChannel(ctx->channel == 1, token);
}

void LinqoBoxDevice::ExpireChannel(bool s, uint32_t token) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    LinqoRequestChannel& ch = Channel(s);
    // An expiry armed for an earlier request (its timer fired just as that request
    // ended) leaves the current one alone.
    if (token != ch.armSequence) return;
    if (ch.done.IsSet()) return;
    // Still waiting for the reply: the box may send it yet.
    if (ch.state == LinqoRequestState::Sent) {
        // Only a request still in Sent owes a reply; in ReplyHandled the reply already arrived.
        // Ops with reply code 0 owe nothing.
        if (const uint16_t code = ReplyCommandOf(ch.currentOp)) ++lateReplies_[code];
    }
    if (s) {
        if (ch.currentOp == kOpStreamStart) streamStartPending = false;
        if (ch.currentOp == kOpStreamStop) streamStopPending = false;
        streamResult = LinqoErrTimeout;
    } else {
        commandResult = LinqoErrTimeout;
    }
    // done stays unset and aborted is set, so WaitEither wakes through aborted. The channel's
    // queue is left as it is.
    ch.state = LinqoRequestState::Aborted;
    ch.currentOp = 0;
    ch.aborted.Set();
}

void LinqoBoxDevice::OnConnectionLost() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A busy command request ends through done, not aborted, with LinqoErrConnectionLost. The
    // stream channel's state is left unchanged.
    if (IsBusy() && !command.aborted.IsSet()) {
        command.state = LinqoRequestState::Done;
        command.currentOp = 0;
        commandResult = LinqoErrConnectionLost;
        ++command.armSequence;
        if (timeouts) timeouts->Cancel(command.timerSlot);
        command.aborted.Reset();
        command.done.Set();
    }
    if (stream.state != LinqoRequestState::Sent && stream.state != LinqoRequestState::ReplyHandled)
        SendNextOp(true);
}

void LinqoBoxDevice::PrepareRelease() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (streamRunning && !streamStopPending) {
            // The stop is queued on the command channel. It is sent now only when that channel is
            // idle; otherwise Complete chains it after the current request succeeds.
            command.queue.push_back(kOpStreamStop);
            if (!IsBusy()) SendNextOp(false);
        }
    }
    // The device lock has already been released here, before yielding.
    std::this_thread::yield();
}

void LinqoBoxDevice::AttachConnection(std::shared_ptr<LinqoConnection> c) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    connection = std::move(c);
    // A new connection owes no late replies, so earlier debts are dropped.
    lateReplies_.clear();
}

bool LinqoBoxDevice::DiscardLateReply(uint16_t command) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const auto owed = lateReplies_.find(command);
    if (owed == lateReplies_.end()) return false;
    // Each owed reply is dropped once. Two timed-out requests of one code give a count of 2, and
    // the next two replies of that code are discarded.
    if (--owed->second == 0) lateReplies_.erase(owed);
    return true;
}

std::shared_ptr<LinqoConnection> LinqoBoxDevice::DetachConnection() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Moving out leaves the member empty, so IsConnected is false afterwards.
    return std::move(connection);
}

std::shared_ptr<LinqoConnection> LinqoBoxDevice::Connection() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return connection;
}

bool LinqoBoxDevice::Initialise() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Without both timer slots no deadline can be armed.
    if (command.timerSlot < 0 || stream.timerSlot < 0) return false;
    ResetChannel(false);
    // The connect op is not dispatched. The box's hello completes op 0, and Complete then chains
    // the two queued ops.
    command.currentOp = kOpConnect;
    command.queue.push_back(kOpDeviceInfo);
    command.queue.push_back(kOpClockSet);
    ArmTimeout(LinqoTimings::connectAllowanceMs, false);
    return true;
}

// --- status operations ---

int32_t LinqoBoxDevice::GetLastError() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // A stream error is reported once, ahead of the command result, and then cleared. A time-out
    // maps to LinqoErrStreamRequestTimeout and anything else to LinqoErrStreamRequestFailed.
    // commandResult itself is not cleared.
    if (streamResult != 0) {
        const int32_t r = streamResult;
        streamResult = 0;
        return r == LinqoErrTimeout ? LinqoErrStreamRequestTimeout : LinqoErrStreamRequestFailed;
    }
    return commandResult;
}

uint16_t LinqoBoxDevice::GetErrorDetail1() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return detail1;
}
uint16_t LinqoBoxDevice::GetErrorDetail2() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return detail2;
}
uint32_t LinqoBoxDevice::GetErrorDetail3() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return detail3;
}

bool LinqoBoxDevice::IsConnected() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Both directions of the connection must still be open.
    return connection && !connection->ReadShut() && !connection->WriteShut();
}

bool LinqoBoxDevice::IsBusy() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Only the command channel counts; a pending stream request does not make the device busy.
    return command.state == LinqoRequestState::Sent || command.state == LinqoRequestState::ReplyHandled;
}

bool LinqoBoxDevice::IsCompleted() {
    std::this_thread::yield();
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Both the done event and the Done state are required.
    return command.done.IsSet() && command.state == LinqoRequestState::Done;
}

bool LinqoBoxDevice::IsAborted() {
    std::this_thread::yield();
    std::lock_guard<std::recursive_mutex> guard(lock);
    // An expiry may set the event before the state is settled. This call then finalises the
    // request as a time-out, unless it already completed.
    if (command.aborted.IsSet()) {
        if (command.state != LinqoRequestState::Aborted && !command.done.IsSet()) {
            command.state = LinqoRequestState::Aborted;
            commandResult = LinqoErrTimeout;
            command.currentOp = 0;
            command.aborted.Set();
        }
        return true;
    }
    return command.state == LinqoRequestState::Aborted;
}

bool LinqoBoxDevice::WaitForCompletion() {
    LinqoRequestState state;
    {
        // Only the state read holds the device lock. Waiting while holding it would block the
        // thread that must take that lock to set done or aborted.
        std::lock_guard<std::recursive_mutex> guard(lock);
        state = command.state;
    }
    switch (state) {
    case LinqoRequestState::Done:
        return true;
    case LinqoRequestState::Sent:
    case LinqoRequestState::ReplyHandled:
        ManualEvent::WaitEither(command.done, command.aborted);
        // This returns true after either event, so the caller still has to tell completion from
        // abort. Idle and Aborted states return false without waiting.
        return true;
    default:
        return false;
    }
}

}  // namespace linqo
