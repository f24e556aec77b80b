// The boards' transport: one listening socket per plugged board, one
// connection per handle the port opens, and the faults that bend the answers.
#include "sim/board/board.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "block_layout.h"
#include "board_model.h"
#include "platform/kdriver/frame_codec.h"
#include "platform/kdriver/runtime_folder.h"
#include "platform/win/time_source.h"

namespace sim::board {
namespace {

// Sends until every byte is out, retrying when a signal interrupts the call. MSG_NOSIGNAL makes a
// peer that has gone away give an error instead of SIGPIPE. False on any error, or when nothing
// could be sent.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Acquisitions and channel requests always get a kPending frame before their answer; other codes
// get one only while PendOutOfTurn is on for them.
bool PendsAtOnce(uint32_t c) { return c == code::kAcquire || c == code::kChannelRequest; }

}  // namespace

// One request the board holds: parked (stalled, or a channel request waiting
// for its event) or being worked on by a thread of its own.
struct Outstanding {
    // The serial ties the request to its record in the board's log, so MarkLogged can mark that
    // record cancelled or abandoned.
    uint32_t code = 0;
    uint64_t serial = 0;
    std::vector<uint8_t> input;
    uint32_t outputLength = 0;
    // Parked by StallNext with no thread of its own, until ReleaseStalled starts it.
    bool stalled = false;
    // Parked until ChannelEvent answers it; no worker ever runs it.
    bool channel = false;
    // A channel request's place: the lowest free one when it came, so the
    // requests a driver's user issues in ascending order hold their channels.
    int channelSlot = -1;
    // Keeps StartRequest from sending a second kPending, for example after a stalled request is
    // released or for a channel request.
    bool pendingSent = false;
    // Set by a kCancel while a worker holds the request; Finish then drops it without an answer.
    bool cancelled = false;
    // A one-shot fault taken from breakNext when the request arrived; SendDone applies it to this
    // request's answer only.
    std::optional<BrokenAnswer> broken;
};

// Held by shared_ptr from the host's list, its reader thread and every worker lambda, so it
// outlives whichever of them ends first.
struct Connection : std::enable_shared_from_this<Connection> {
    // generation is the board's plug count when the socket was accepted; ShutdownConnectionsOf
    // uses it to reach only connections from that plug or earlier.
    Connection(Board* b, int socket, uint64_t plug) : board(b), fd(socket), generation(plug) {}
    // The descriptor is closed only here. Shutdown leaves it open, so other threads never use a
    // number the system has already reused.
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }

    struct Worker {
        std::thread thread;
        // Set once fn has returned, so Spawn can join that thread without waiting on work that
        // still needs the board's lock.
        std::shared_ptr<std::atomic<bool>> done;
    };

    Board* board;
    int fd;
    uint64_t generation;
    std::thread reader;
    // Serve sets this as its very last step; the acceptor then joins the reader and drops the
    // connection.
    std::atomic<bool> finished{false};
    // Guarded by the board's lock.
    bool opened = false;
    // Once set, SendFrame and SendDone refuse to write. The one exception is the kRemoved frame,
    // which is sent with evenClosed.
    bool closed = false;
    // Keyed by the port's frame id; a second ioctl with an id already held ends the connection.
    std::map<uint32_t, Outstanding> outstanding;
    std::vector<Worker> workers;
    // Whole frames only, one at a time.
    std::mutex writeLock;

    // Each sends unless the connection is closed; false when it could not.
    bool SendFrame(const kdriver::Frame& frame, bool evenClosed = false);
    bool SendDone(uint32_t id, uint32_t status, const std::vector<uint8_t>& output,
                  std::optional<BrokenAnswer> broken = std::nullopt);
    // A frame with only a kind and an id, such as kPending.
    bool Send(kdriver::FrameKind kind, uint32_t id) {
        kdriver::Frame frame;
        frame.kind = kind;
        frame.id = id;
        return SendFrame(frame);
    }
    // Shuts both directions without closing, so the reader's recv returns 0 and Serve ends through
    // its normal path.
    void Shutdown() { ::shutdown(fd, SHUT_RDWR); }
    void Serve();
    // Runs fn on a thread of its own; called with the board's lock held.
    void Spawn(std::function<void()> fn);
};

// slowMs for a code takes precedence over slowAllMs. stallNext, breakNext and removeDuring each
// act on the next request of their code and are then erased. pendOutOfTurn lasts until it is
// turned off.
struct Board::Faults {
    std::optional<uint32_t> slowAllMs;
    std::map<uint32_t, uint32_t> slowMs;
    std::set<uint32_t> stallNext;
    std::set<uint32_t> pendOutOfTurn;
    std::map<uint32_t, std::optional<uint32_t>> removeDuring;
    std::map<uint32_t, BrokenAnswer> breakNext;
};

// The acceptor polls wake[0] beside every listener. Retired listeners wait in retiredListeners
// until the acceptor loop closes them, so a descriptor it is still polling is never closed under
// it.
struct BoardHost::Impl {
    std::atomic<double> timeScale{1.0};
    mutable std::mutex lock;
    std::vector<std::unique_ptr<Board>> boards;
    std::vector<std::shared_ptr<Connection>> connections;
    std::vector<int> retiredListeners;
    std::vector<std::thread> timers;
    bool stopping = false;
    std::condition_variable stopped;
    int wake[2] = {-1, -1};
    std::thread acceptor;

    // The byte's value and the write's result do not matter; the byte only has to make the
    // acceptor's poll return.
    void Wake() {
        const char c = 0;
        (void)!::write(wake[1], &c, 1);
    }
    void Accept();
};

namespace {

// Waits `ns` of the process's time source, giving up when `abandon` holds;
// the lock is the board's, released while waiting. True when the time passed.
bool Pause(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, uint64_t ns,
           const std::function<bool()>& abandon) {
    // A zero wait returns at once: true unless the request has already been abandoned.
    if (ns == 0) return !abandon();
    win::TimeSource& clock = win::CurrentTimeSource();
    // Rounded up to whole milliseconds: 1 ns becomes 1 ms, and 1 500 000 ns becomes 2 ms. The
    // result is capped just below 0xFFFFFFFF.
    const uint64_t ms64 = (ns + 999'999) / 1'000'000;
    const uint32_t ms = static_cast<uint32_t>(std::min<uint64_t>(ms64, 0xFFFFFFFEu));
    if (clock.RealTimeFor(ns).count() == 0) {
        // A clock that moves only by pauses: the pause itself moves it.
        lock.unlock();
        // The lock is released while sleeping, and abandon is checked only after the sleep, so a
        // cancel cannot cut this pause short.
        clock.Sleep(ms);
        lock.lock();
        return !abandon();
    }
    clock.WaitStarting(ms);
    // The deadline is measured on the time source's clock. Each wait lasts for the real time that
    // corresponds to what remains, and any notify on `changed` wakes the loop early to check
    // abandon again.
    const uint64_t deadline = clock.MonotonicNanoseconds() + ns;
    while (!abandon()) {
        const uint64_t now = clock.MonotonicNanoseconds();
        if (now >= deadline) return true;
        changed.wait_for(lock, clock.RealTimeFor(deadline - now));
    }
    // Reached only when abandon held before the deadline.
    return false;
}

}  // namespace

// writeLock keeps whole frames from interleaving between threads. The board's lock is held only
// for the closed check, so a slow socket never stalls the board.
bool Connection::SendFrame(const kdriver::Frame& frame, bool evenClosed) {
    std::lock_guard<std::mutex> g(writeLock);
    {
        std::lock_guard<std::mutex> b(board->lock_);
        if (closed && !evenClosed) return false;
    }
    const std::vector<uint8_t> bytes = kdriver::EncodeFrame(frame);
    return WriteAll(fd, bytes.data(), bytes.size());
}

// The answer is written from its own buffer, behind a header of its own.
bool Connection::SendDone(uint32_t id, uint32_t status, const std::vector<uint8_t>& output,
                          std::optional<BrokenAnswer> broken) {
    std::lock_guard<std::mutex> g(writeLock);
    {
        std::lock_guard<std::mutex> b(board->lock_);
        if (closed) return false;
    }
    // Header plus the four-byte status word; the output is written from the caller's buffer
    // straight after it.
    uint8_t head[kdriver::kFrameHeaderSize + 4];
    // Flipping the top bit gives an id that matches none the port issued.
    if (broken == BrokenAnswer::UnknownId) id ^= 0x80000000u;
    kdriver::EncodeHeader(kdriver::FrameKind::kDone, id,
                          static_cast<uint32_t>(kdriver::PayloadLength(kdriver::FrameKind::kDone, output.size())),
                          head);
    // WrongMagic spoils the first header byte.
    if (broken == BrokenAnswer::WrongMagic) head[0] ^= 0xFF;
    layout::Put32(head, kdriver::kFrameHeaderSize, status);
    // Reports success even though the frame is cut short. Shutdown then ends the connection, so
    // the port sees a truncated answer.
    if (broken == BrokenAnswer::CutFrame) {
        // The header promises the whole answer; half of it comes, then the end.
        WriteAll(fd, head, sizeof head);
        WriteAll(fd, output.data(), output.size() / 2);
        Shutdown();
        return true;
    }
    return WriteAll(fd, head, sizeof head) && WriteAll(fd, output.data(), output.size());
}

// Called with the board's lock held, as the struct says; the new thread takes that lock itself
// once the caller releases it.
void Connection::Spawn(std::function<void()> fn) {
    // Workers that have ended are let go first; they no longer need the lock.
    for (auto it = workers.begin(); it != workers.end();) {
        if (*it->done) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    // done is set only after fn returns, which the reaping loop above relies on.
    workers.push_back(Worker{std::thread([fn = std::move(fn), done] {
                                 fn();
                                 *done = true;
                             }),
                             done});
}

Board::Board(BoardHost* host, const BoardConfig& config)
    : host_(host), model_(std::make_unique<BoardModel>(config)), faults_(std::make_unique<Faults>()) {}

Board::~Board() = default;

int Board::ClassCode() const { return model_->config.classCode; }
const std::string& Board::Instance() const { return model_->config.instance; }

// The same path Publish renames the socket to and Unplug unlinks: the host folder, the class GUID
// of the class code, and the instance name.
std::string Board::Path() const {
    win::GUID guid;
    kdriver::ClassGuidOfCode(static_cast<uint32_t>(ClassCode()), &guid);
    return kdriver::DevicePath(host_->Folder(), guid, Instance());
}

// ---------------------------------------------------------------------------
// Serving one connection.

void Connection::Serve() {
    // A frame may span several recv calls; the decoder keeps the partial bytes until the rest
    // arrives.
    kdriver::FrameDecoder decoder(kdriver::Direction::kToDevice);
    std::vector<uint8_t> chunk(64 * 1024);
    // Holding self keeps the connection alive through OnClosed, even after the host drops it from
    // its list.
    auto self = shared_from_this();
    bool running = true;
    while (running) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed its end; any other error also ends serving.
        if (n <= 0) break;
        decoder.Feed(chunk.data(), static_cast<size_t>(n));
        kdriver::Frame frame;
        for (;;) {
            // Every complete frame already buffered is handled before the next recv.
            const auto result = decoder.Next(&frame);
            if (result == kdriver::FrameDecoder::Result::kNeedMore) break;
            if (result == kdriver::FrameDecoder::Result::kMalformed) {
                running = false;
                break;
            }
            // OnFrame returns false on a protocol breach, such as a second open or an ioctl before
            // open, and the connection is then ended.
            if (!board->OnFrame(self, std::move(frame))) {
                running = false;
                break;
            }
        }
    }
    // OnClosed runs after the socket is shut so that no further write can succeed. It joins the
    // workers, and only then is finished set for the acceptor.
    Shutdown();
    board->OnClosed(self);
    finished = true;
}

namespace {
// Whether the program at the other end of a connection has closed it. A handle
// closed a moment ago has shut its end already, though this board's reader may
// not have seen the end yet: a driver frees the device at the close, so the
// next opener must not be refused for it.
bool PeerHasClosed(int fd) {
    // A zero timeout makes this a check, not a wait. The board's lock stays held during it.
    if (fd < 0) return true;
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
}  // namespace

// Only kOpen, kCancel and kIoctl are accepted; any other kind ends the connection.
bool Board::OnFrame(const std::shared_ptr<Connection>& c, kdriver::Frame&& frame) {
    using kdriver::FrameKind;
    std::unique_lock<std::mutex> lock(lock_);
    switch (frame.kind) {
        case FrameKind::kOpen: {
            if (c->opened) return false;
            kdriver::Frame opened;
            opened.kind = FrameKind::kOpened;
            opened.classCode = static_cast<uint32_t>(ClassCode());
            // An unplugged board drops the connection instead of answering the open.
            if (!plugged_) return false;
            // A previous opener whose program has already closed gives up the device here, ahead
            // of its own reader's OnClosed.
            if (opener_ && opener_ != c && PeerHasClosed(opener_->fd)) {
                opener_->opened = false;
                opener_.reset();
            }
            // A live holder on another connection: the open is answered with ERROR_ACCESS_DENIED,
            // and the connection stays up.
            if (opener_ && opener_ != c) {
                opened.status = win::ERROR_ACCESS_DENIED;
            } else {
                opener_ = c;
                c->opened = true;
            }
            // Must be unlocked first, because SendFrame takes the board's lock itself and that
            // mutex is not recursive.
            lock.unlock();
            c->SendFrame(opened);
            return true;
        }
        case FrameKind::kCancel: {
            auto it = c->outstanding.find(frame.id);
            // A cancel for an id that has already been answered or dropped is ignored.
            if (it == c->outstanding.end()) return true;
            MarkLogged(it->second.serial, true);
            // Stalled and channel requests have no thread, so they are erased now. A worked
            // request is only flagged, and its worker drops it. Neither case sends an answer from
            // here.
            if (it->second.stalled || it->second.channel) c->outstanding.erase(it);
            else it->second.cancelled = true;
            // Wakes a worker's Pause so it can see the cancel.
            changed_.notify_all();
            return true;
        }
        case FrameKind::kIoctl:
            break;
        default:
            return false;
    }
    // An ioctl before open, or one reusing an id still held, breaks the protocol.
    if (!c->opened || c->outstanding.count(frame.id)) return false;
    const uint32_t requestCode = frame.controlCode;
    RequestRecord record;
    record.code = requestCode;
    record.length = static_cast<uint32_t>(frame.data.size());
    record.outputLength = frame.outputLength;
    record.serial = ++serial_;
    // Only requests at least a full block long get their fields decoded for observers.
    if (frame.data.size() >= layout::kBlockSize) {
        record.decoded = true;
        record.fields = DecodeBlock(frame.data.data());
    }
    log_.push_back(record);
    // The log keeps at most kMostLogged records; the oldest ones fall out, along with their marks.
    if (log_.size() > kMostLogged) log_.pop_front();
    changed_.notify_all();

    // A request with the wrong shape is still logged, then answered at once with the error and no
    // output.
    const uint32_t shapeError = CheckShape(requestCode, frame.data.size(), frame.outputLength);
    if (shapeError) {
        lock.unlock();
        c->SendDone(frame.id, shapeError, {});
        return true;
    }
    Outstanding o;
    o.code = requestCode;
    o.serial = record.serial;
    o.input = std::move(frame.data);
    o.outputLength = frame.outputLength;
    if (auto b = faults_->breakNext.find(requestCode); b != faults_->breakNext.end()) {
        o.broken = b->second;
        faults_->breakNext.erase(b);
    }
    // The request is never answered. It gets kPending if it would pend, then the board is
    // unplugged. Unplug takes the board's lock itself, so the lock is released first.
    if (auto r = faults_->removeDuring.find(requestCode); r != faults_->removeDuring.end()) {
        const std::optional<uint32_t> replug = r->second;
        faults_->removeDuring.erase(r);
        const bool pend = PendsAtOnce(requestCode) || faults_->pendOutOfTurn.count(requestCode);
        lock.unlock();
        if (pend) c->Send(kdriver::FrameKind::kPending, frame.id);
        Unplug();
        // With a delay given, a timer thread plugs the board back in after that many milliseconds.
        if (replug) host_->ReplugAfter(this, *replug);
        return true;
    }
    // erase returns 1 only when the code was armed, so a stall is one-shot. The request is parked
    // with no kPending sent.
    if (faults_->stallNext.erase(requestCode)) {
        o.stalled = true;
        c->outstanding.emplace(frame.id, std::move(o));
        changed_.notify_all();
        return true;
    }
    if (requestCode == code::kChannelRequest) {
        o.channel = true;
        std::set<int> taken;
        // The slot is the lowest one no channel request holds. With slots {0, 2} taken, the loop
        // moves from -1 to 0, stops because 1 is free, and the increment gives slot 1.
        for (const auto& [id, held] : c->outstanding)
            if (held.channel) taken.insert(held.channelSlot);
        while (taken.count(o.channelSlot + 1)) ++o.channelSlot;
        ++o.channelSlot;
        // Only kPending goes out now; the answer waits for a ChannelEvent naming this slot, or for
        // all slots.
        o.pendingSent = true;
        c->outstanding.emplace(frame.id, std::move(o));
        lock.unlock();
        c->Send(kdriver::FrameKind::kPending, frame.id);
        return true;
    }
    c->outstanding.emplace(frame.id, std::move(o));
    StartRequest(lock, c, frame.id, false);
    return true;
}

// The wait is the slow fault plus, for acquisitions, the model's acquisition time times the host's
// time scale. A zero wait is finished on the calling thread.
void Board::StartRequest(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Connection>& c, uint32_t id,
                         bool onOwnThread) {
    auto it = c->outstanding.find(id);
    if (it == c->outstanding.end()) return;
    const uint32_t requestCode = it->second.code;
    uint64_t waitNs = 0;
    if (auto slow = faults_->slowMs.find(requestCode); slow != faults_->slowMs.end())
        waitNs += uint64_t{slow->second} * 1'000'000u;
    else if (faults_->slowAllMs)
        waitNs += uint64_t{*faults_->slowAllMs} * 1'000'000u;
    if (requestCode == code::kAcquire) {
        const double scaled = double(model_->AcquisitionNanoseconds(it->second.input)) * host_->TimeScale();
        // Capped at 9e18 ns so the conversion cannot overflow uint64. A time scale of 0 makes
        // acquisitions answer at once.
        waitNs += scaled >= 9.0e18 ? uint64_t{9'000'000'000'000'000'000u} : static_cast<uint64_t>(scaled);
    }
    const bool pend = PendsAtOnce(requestCode) || faults_->pendOutOfTurn.count(requestCode);
    if (pend && !it->second.pendingSent) {
        it->second.pendingSent = true;
        // Unlocked for the send, since SendFrame takes the same lock.
        lock.unlock();
        c->Send(kdriver::FrameKind::kPending, id);
        lock.lock();
    }
    // Requests with a wait go to a worker so the reader keeps taking frames, such as cancels,
    // meanwhile. A released stalled request is already on its own thread.
    if (waitNs == 0 || onOwnThread) {
        Finish(lock, c, id, waitNs);
        return;
    }
    c->Spawn([this, c, id, waitNs] {
        std::unique_lock<std::mutex> l(lock_);
        Finish(l, c, id, waitNs);
    });
}

// Waits, then answers only if the request is still held, not cancelled, and the connection is
// still open. The model's work happens under the lock, and the send happens without it.
void Board::Finish(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Connection>& c, uint32_t id,
                   uint64_t waitNs) {
    const auto abandon = [&] {
        auto it = c->outstanding.find(id);
        return c->closed || it == c->outstanding.end() || it->second.cancelled;
    };
    const bool waited = Pause(lock, changed_, waitNs, abandon);
    auto it = c->outstanding.find(id);
    // Already erased, by a cancel, OnClosed or Unplug; nothing is left to do.
    if (it == c->outstanding.end()) return;
    // A cancel or close during the wait drops the request without an answer.
    if (!waited || abandon()) {
        c->outstanding.erase(it);
        return;
    }
    Outstanding o = std::move(it->second);
    c->outstanding.erase(it);
    // Under the board's lock, so observers never see the model halfway through a change.
    Answer answer = model_->Handle(o.code, std::move(o.input));
    // LongDone pads the output with zeros to 16 bytes more than the port asked for.
    if (o.broken == BrokenAnswer::LongDone) answer.output.resize(o.outputLength + 16, 0);
    changed_.notify_all();
    lock.unlock();
    c->SendDone(id, answer.status, answer.output, o.broken);
    // Relocked because callers, including the worker lambdas, expect to hold the lock on return.
    lock.lock();
}

// Marks every held request abandoned and frees the device. The workers are joined after the lock
// is released, since each one needs the lock to see closed and end.
void Board::OnClosed(const std::shared_ptr<Connection>& c) {
    std::vector<Connection::Worker> workers;
    {
        std::lock_guard<std::mutex> g(lock_);
        c->closed = true;
        for (auto& [id, o] : c->outstanding) MarkLogged(o.serial, false);
        c->outstanding.clear();
        if (opener_ == c) opener_.reset();
        c->opened = false;
        workers.swap(c->workers);
        changed_.notify_all();
    }
    for (auto& w : workers) w.thread.join();
}

// Marks a request of the log cancelled by the port, or else abandoned.
void Board::MarkLogged(uint64_t serial, bool cancelled) {
    // Searches from the newest record. When the record has already left the bounded log, nothing
    // is marked.
    for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
        if (it->serial != serial) continue;
        if (cancelled) it->cancelled = true;
        else it->abandoned = true;
        return;
    }
}

// ---------------------------------------------------------------------------
// Observation.

std::vector<RequestRecord> Board::Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return {log_.begin(), log_.end()};
}

std::vector<RequestRecord> Board::Requests(uint32_t c) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<RequestRecord> out;
    for (const RequestRecord& r : log_)
        if (r.code == c) out.push_back(r);
    return out;
}

void Board::ClearRequests() {
    std::lock_guard<std::mutex> g(lock_);
    log_.clear();
}

// Counts only records still in the log, so ClearRequests or trimming can keep the count from being
// reached. Every logged request notifies changed_.
bool Board::WaitForRequests(uint32_t c, size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> l(lock_);
    return changed_.wait_for(l, limit, [&] {
        return static_cast<size_t>(std::count_if(log_.begin(), log_.end(),
                                                 [&](const RequestRecord& r) { return r.code == c; })) >= count;
    });
}

// Counts records of the code that a kCancel marked.
bool Board::WaitForCancels(uint32_t c, size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> l(lock_);
    return changed_.wait_for(l, limit, [&] {
        return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const RequestRecord& r) {
                   return r.code == c && r.cancelled;
               })) >= count;
    });
}

std::optional<BlockFields> Board::Parameters() const {
    std::lock_guard<std::mutex> g(lock_);
    return model_->parameters;
}

uint16_t Board::Outputs() const {
    std::lock_guard<std::mutex> g(lock_);
    return model_->outputs;
}

uint8_t Board::Latch() const {
    std::lock_guard<std::mutex> g(lock_);
    return model_->latch;
}

bool Board::Running() const {
    std::lock_guard<std::mutex> g(lock_);
    return model_->running;
}

std::optional<Image> Board::Eeprom(uint8_t address) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = model_->config.eeproms.find(address);
    if (it == model_->config.eeproms.end()) return std::nullopt;
    return it->second;
}

std::vector<BusTransfer> Board::BusLog() const {
    std::lock_guard<std::mutex> g(lock_);
    return {model_->busLog.begin(), model_->busLog.end()};
}

void Board::ClearBusLog() {
    std::lock_guard<std::mutex> g(lock_);
    model_->busLog.clear();
}

Image Board::DeviceIdBlock() const {
    std::lock_guard<std::mutex> g(lock_);
    return model_->deviceIdBlock;
}

bool Board::IsOpen() const {
    std::lock_guard<std::mutex> g(lock_);
    return opener_ != nullptr;
}

bool Board::IsPlugged() const {
    std::lock_guard<std::mutex> g(lock_);
    return plugged_;
}

// ---------------------------------------------------------------------------
// Lines, bus, spectrum.

void Board::SetInputs(std::optional<uint16_t> levels) {
    std::lock_guard<std::mutex> g(lock_);
    model_->inputs = levels;
}

void Board::SetShutter(ShutterLine shutter) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.shutter = shutter;
}

void Board::SetLogFilter(LogFilterLine filter) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.logFilter = filter;
}

void Board::SetSpectrum(const SpectrumSettings& spectrum) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.spectrum = spectrum;
}

void Board::SetEeprom(uint8_t address, const Image& image) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.eeproms[address] = image;
}

void Board::RemoveEeprom(uint8_t address) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.eeproms.erase(address);
}

void Board::SetTemperatureSensors(std::vector<TemperatureSensor> sensors) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.temperatureSensors = std::move(sensors);
}

void Board::SetInterfaceId(uint8_t id) {
    std::lock_guard<std::mutex> g(lock_);
    model_->config.interfaceId = id;
}

// Answers every parked channel request of the current opener with the same two words. The answers
// go out after the lock is released.
void Board::ChannelEvent(uint32_t word1, uint32_t word2) {
    std::vector<std::pair<uint32_t, Answer>> done;
    std::shared_ptr<Connection> c;
    {
        std::lock_guard<std::mutex> g(lock_);
        c = opener_;
        if (!c) return;
        for (auto it = c->outstanding.begin(); it != c->outstanding.end();) {
            if (!it->second.channel) {
                ++it;
                continue;
            }
            done.emplace_back(it->first, BoardModel::ChannelAnswer(std::move(it->second.input), word1, word2));
            it = c->outstanding.erase(it);
        }
    }
    for (auto& [id, answer] : done) c->SendDone(id, answer.status, answer.output);
}

// Answers only the request holding that slot. False when nobody has the board open or no request
// holds the slot.
bool Board::ChannelEvent(int channel, uint32_t word1, uint32_t word2) {
    std::shared_ptr<Connection> c;
    uint32_t id = 0;
    Answer answer;
    {
        std::lock_guard<std::mutex> g(lock_);
        c = opener_;
        if (!c) return false;
        auto it = c->outstanding.begin();
        while (it != c->outstanding.end() && !(it->second.channel && it->second.channelSlot == channel)) ++it;
        if (it == c->outstanding.end()) return false;
        id = it->first;
        answer = BoardModel::ChannelAnswer(std::move(it->second.input), word1, word2);
        c->outstanding.erase(it);
    }
    c->SendDone(id, answer.status, answer.output);
    return true;
}

std::vector<int> Board::PendingChannelRequests() const {
    std::vector<int> slots;
    std::lock_guard<std::mutex> g(lock_);
    if (!opener_) return slots;
    for (const auto& [id, o] : opener_->outstanding)
        if (o.channel) slots.push_back(o.channelSlot);
    std::sort(slots.begin(), slots.end());
    return slots;
}

// ---------------------------------------------------------------------------
// Faults.

void Board::SetSlow(uint32_t ms, std::optional<uint32_t> c) {
    std::lock_guard<std::mutex> g(lock_);
    if (c) faults_->slowMs[*c] = ms;
    else faults_->slowAllMs = ms;
}

void Board::StallNext(uint32_t c) {
    std::lock_guard<std::mutex> g(lock_);
    faults_->stallNext.insert(c);
}

// Each stalled request is restarted on a worker with onOwnThread set, so its wait, kPending and
// answer all happen there. Spawn is called with the lock held, as it requires.
void Board::ReleaseStalled() {
    std::lock_guard<std::mutex> l(lock_);
    std::shared_ptr<Connection> c = opener_;
    if (!c) return;
    for (auto& [id, o] : c->outstanding) {
        if (!o.stalled) continue;
        o.stalled = false;
        const uint32_t requestId = id;
        c->Spawn([this, c, requestId] {
            std::unique_lock<std::mutex> w(lock_);
            StartRequest(w, c, requestId, true);
        });
    }
}

void Board::PendOutOfTurn(uint32_t c, bool on) {
    std::lock_guard<std::mutex> g(lock_);
    if (on) faults_->pendOutOfTurn.insert(c);
    else faults_->pendOutOfTurn.erase(c);
}

void Board::RemoveDuringNext(uint32_t c, std::optional<uint32_t> replugAfterMs) {
    std::lock_guard<std::mutex> g(lock_);
    faults_->removeDuring[c] = replugAfterMs;
}

void Board::SpoilEeprom(uint8_t address, ImageFault fault) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = model_->config.eeproms.find(address);
    // A no-op when no image sits at that address.
    if (it != model_->config.eeproms.end()) SpoilImage(it->second, fault);
}

void Board::SetDriverError(uint32_t c, uint16_t error, uint16_t info, int count) {
    std::lock_guard<std::mutex> g(lock_);
    // Stored per request code, with the given count.
    model_->driverErrors[c] = {error, info, count};
}

void Board::SetAcquisitionStatus(uint16_t status, int count) {
    std::lock_guard<std::mutex> g(lock_);
    model_->statusWord = status;
    model_->statusCount = count;
}

void Board::BreakNextAnswer(uint32_t c, BrokenAnswer how) {
    std::lock_guard<std::mutex> g(lock_);
    faults_->breakNext[c] = how;
}

// ---------------------------------------------------------------------------
// Plugging.

bool Board::Publish(std::string* error) {
    // Publishing a board that is already plugged succeeds without doing anything.
    std::lock_guard<std::mutex> g(lock_);
    if (plugged_) return true;
    win::GUID guid;
    if (!kdriver::ClassGuidOfCode(static_cast<uint32_t>(ClassCode()), &guid)) {
        if (error) *error = "no device class for code " + std::to_string(ClassCode());
        return false;
    }
    if (!kdriver::IsInstanceName(Instance())) {
        if (error) *error = "bad instance name \"" + Instance() + "\"";
        return false;
    }
    const std::string classFolder = kdriver::ClassFolder(host_->Folder(), guid);
    // The class folder is made only for its owner; a folder that already exists must still pass
    // CheckFolder.
    if (::mkdir(classFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot make " + classFolder + ": " + std::strerror(errno);
        return false;
    }
    if (kdriver::CheckFolder(classFolder) != kdriver::FolderState::kUsable) {
        if (error) *error = classFolder + " is open to others";
        return false;
    }
    // Bound under a hidden name and renamed once it listens, so the device
    // can be opened the moment it appears.
    const std::string path = kdriver::DevicePath(host_->Folder(), guid, Instance());
    // The hidden name lies in the same folder, so the rename just below moves a socket that is
    // already listening into place in a single step.
    const std::string hidden = classFolder + "/." + Instance() + ".tmp";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, hidden.c_str(), hidden.size() + 1);
    ::unlink(hidden.c_str());
    // The first failing call sets errno, and errno feeds the message.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::rename(hidden.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot publish " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(hidden.c_str());
        return false;
    }
    listenFd_ = fd;
    plugged_ = true;
    // Each plug raises the generation, so a later Unplug can shut the connections accepted under
    // this plug without touching newer ones.
    ++generation_;
    // Wakes the acceptor so its next poll includes the new listener.
    host_->ListenersChanged();
    return true;
}

bool Board::Plug() { return Publish(nullptr); }

void Board::Unplug() {
    std::shared_ptr<Connection> opener;
    int listener;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!plugged_) return;
        ::unlink(Path().c_str());
        listener = listenFd_;
        listenFd_ = -1;
        plugged_ = false;
        generation = generation_;
        opener = opener_;
    }
    // Called with the board's lock released. The acceptor takes the host lock before board locks,
    // so taking the host lock here under the board's lock could deadlock.
    host_->RetireListener(listener);
    if (opener) {
        {
            // Nothing more is answered on the connection once it is told REMOVED.
            std::lock_guard<std::mutex> g(lock_);
            // The workers that still hold requests see closed and drop them without answering.
            opener->closed = true;
            for (auto& [id, o] : opener->outstanding) MarkLogged(o.serial, false);
            opener->outstanding.clear();
            // The device is free at once, for the handle a replug opens.
            opener->opened = false;
            if (opener_ == opener) opener_.reset();
            changed_.notify_all();
        }
        kdriver::Frame removed;
        removed.kind = kdriver::FrameKind::kRemoved;
        // Sent with evenClosed because closed was just set; the socket is shut right after it.
        opener->SendFrame(removed, true);
        opener->Shutdown();
    }
    // Also shuts connections that never opened the board, as long as they were accepted under this
    // plug or an earlier one.
    host_->ShutdownConnectionsOf(this, generation);
}

// ---------------------------------------------------------------------------
// The host.

BoardHost::BoardHost(std::string folder) : folder_(std::move(folder)), impl_(std::make_unique<Impl>()) {
    // An empty folder selects the runtime folder's default location.
    if (folder_.empty()) folder_ = kdriver::RuntimeFolder();
    // On failure error_ is kept, no acceptor is started, and every later Add returns the error.
    if (!kdriver::PrepareRuntimeFolder(folder_, &error_)) return;
    if (::pipe2(impl_->wake, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
    }
    impl_->acceptor = std::thread([this] { impl_->Accept(); });
}

// Teardown runs in this order: stop the replug timers, unplug each board, stop the acceptor, then
// shut and join every remaining reader and close the pipe.
BoardHost::~BoardHost() {
    std::vector<std::thread> timers;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        impl_->stopping = true;
        impl_->stopped.notify_all();
        timers.swap(impl_->timers);
    }
    // Each timer's Pause waits on `stopped`, so setting stopping ends the waits before these
    // joins.
    for (auto& t : timers) t.join();
    // Boards() takes the host lock itself, so it is called only after that lock has been released.
    for (Board* b : Boards()) b->Unplug();
    if (impl_->acceptor.joinable()) {
        impl_->Wake();
        impl_->acceptor.join();
    }
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> g(impl_->lock);
        connections.swap(impl_->connections);
        // The acceptor has stopped, so retired listeners are closed here instead.
        for (int fd : impl_->retiredListeners) ::close(fd);
        impl_->retiredListeners.clear();
    }
    for (auto& c : connections) {
        c->Shutdown();
        if (c->reader.joinable()) c->reader.join();
    }
    for (int fd : impl_->wake)
        if (fd >= 0) ::close(fd);
}

// A negative scale is clamped to 0.
void BoardHost::SetTimeScale(double scale) { impl_->timeScale = scale < 0 ? 0 : scale; }
double BoardHost::TimeScale() const { return impl_->timeScale; }

Board* BoardHost::Add(const BoardConfig& config, std::string* error) {
    if (!error_.empty()) {
        if (error) *error = error_;
        return nullptr;
    }
    // Class code and instance together name a board; a second board with the same pair is refused.
    if (Find(config.classCode, config.instance)) {
        if (error) *error = "two boards " + config.instance + " of class " + std::to_string(config.classCode);
        return nullptr;
    }
    std::unique_ptr<Board> board(new Board(this, config));
    // A board that fails to publish is destroyed here and never enters the list.
    if (!board->Publish(error)) return nullptr;
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->boards.push_back(std::move(board));
    return impl_->boards.back().get();
}

Board* BoardHost::Find(int classCode, const std::string& instance) const {
    std::lock_guard<std::mutex> g(impl_->lock);
    for (const auto& b : impl_->boards)
        if (b->ClassCode() == classCode && b->Instance() == instance) return b.get();
    return nullptr;
}

std::vector<Board*> BoardHost::Boards() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    std::vector<Board*> out;
    for (const auto& b : impl_->boards) out.push_back(b.get());
    return out;
}

void BoardHost::ListenersChanged() {
    // Before the pipe exists, or when it could not be made, there is nothing to wake.
    if (impl_->wake[1] >= 0) impl_->Wake();
}

void BoardHost::RetireListener(int fd) {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->retiredListeners.push_back(fd);
    impl_->Wake();
}

void BoardHost::ShutdownConnectionsOf(Board* board, uint64_t upToGeneration) {
    std::lock_guard<std::mutex> g(impl_->lock);
    // Only connections from that board's plugs up to the given one are shut.
    for (auto& c : impl_->connections)
        if (c->board == board && c->generation <= upToGeneration) c->Shutdown();
}

void BoardHost::ReplugAfter(Board* board, uint32_t ms) {
    std::lock_guard<std::mutex> g(impl_->lock);
    if (impl_->stopping) return;
    // Each replug runs on a timer thread that the destructor joins; no timer is started once
    // stopping is set.
    impl_->timers.emplace_back([this, board, ms] {
        std::unique_lock<std::mutex> l(impl_->lock);
        // Waits on the host lock and the `stopped` condition, giving up as soon as stopping is
        // set.
        const bool waited = Pause(l, impl_->stopped, uint64_t{ms} * 1'000'000u, [this] { return impl_->stopping; });
        const bool plug = waited && !impl_->stopping;
        l.unlock();
        // Plug takes the board's lock, so the host lock is released first.
        if (plug) board->Plug();
    });
}

void BoardHost::Impl::Accept() {
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Board*> owners;
        {
            std::lock_guard<std::mutex> g(lock);
            if (stopping) return;
            for (int fd : retiredListeners) ::close(fd);
            retiredListeners.clear();
            // Connections whose reader has ended are let go.
            for (auto it = connections.begin(); it != connections.end();) {
                // finished is set as Serve's last step, so this join waits for little more than
                // the thread's exit.
                if ((*it)->finished) {
                    (*it)->reader.join();
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
            // Slot 0 is always the wake pipe, and owners stays aligned index for index with fds.
            fds.push_back(pollfd{wake[0], POLLIN, 0});
            owners.push_back(nullptr);
            for (const auto& b : boards) {
                // The board locks are taken under the host lock, the order every other path here
                // keeps.
                std::lock_guard<std::mutex> bl(b->lock_);
                if (b->listenFd_ < 0) continue;
                fds.push_back(pollfd{b->listenFd_, POLLIN, 0});
                owners.push_back(b.get());
            }
        }
        // Wakes now and then to let go of ended connections.
        if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            (void)!::read(wake[0], drain, sizeof drain);
        }
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            Board* board = owners[i];
            std::lock_guard<std::mutex> g(lock);
            if (stopping) return;
            uint64_t generation;
            {
                std::lock_guard<std::mutex> bl(board->lock_);
                // The listener was retired or replaced since the poll, so a stale descriptor is
                // never accepted on.
                if (board->listenFd_ != fds[i].fd) continue;
                generation = board->generation_;
            }
            const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The connection is tagged with the generation read under the board's lock just before
            // the accept.
            auto c = std::make_shared<Connection>(board, fd, generation);
            connections.push_back(c);
            c->reader = std::thread([c] { c->Serve(); });
        }
    }
}

}  // namespace sim::board
