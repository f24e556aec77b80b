#include "test_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "platform/kdriver/runtime_folder.h"
#include "platform/win/handle.h"

namespace kdtest {

using kdriver::Frame;
using kdriver::FrameKind;

TestDevice::TestDevice(const std::string& folder, uint32_t classCode, const std::string& instance)
    : classCode_(classCode) {
    win::GUID interfaceClass{};
    std::string error;
    // An unknown class code throws with an empty error text; a failed folder preparation throws
    // with the text it reported.
    if (!kdriver::ClassGuidOfCode(classCode, &interfaceClass) ||
        !kdriver::PrepareClassFolder(folder, interfaceClass, &error))
        throw std::runtime_error("no class folder: " + error);
    path_ = kdriver::DevicePath(folder, interfaceClass, instance);
    listen_ = kdriver::PublishDeviceSocket(path_, &error);
    // The pipe is non-blocking, so the loop's drain read stops once the pipe is empty instead of
    // blocking.
    if (listen_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error(error);
    // The thread starts last, once every descriptor it polls exists.
    thread_ = std::thread([this] { Loop(); });
}

TestDevice::~TestDevice() {
    {
        // stop_ is set and the byte written under the lock. The loop then either sees stop_ before
        // it unlocks to poll, or is woken from poll by the byte.
        std::lock_guard lock(mu_);
        stop_ = true;
        [[maybe_unused]] const ssize_t n = ::write(wake_[1], "x", 1);
    }
    thread_.join();
    // After join no other thread touches connections_, so they are closed without the lock.
    for (auto& [fd, c] : connections_) ::close(fd);
    if (listen_ >= 0) {
        ::close(listen_);
        ::unlink(path_.c_str());
    }
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void TestDevice::On(uint32_t code, Behaviour behaviour) {
    std::lock_guard lock(mu_);
    behaviours_[code] = behaviour;
}

// Partial sends are continued until every byte is out. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and the rest of the frame is then dropped.
void TestDevice::Send(int fd, const Frame& frame) {
    const auto bytes = kdriver::EncodeFrame(frame);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;  // the port went away
        done += static_cast<size_t>(n);
    }
}

static Frame echo(const Frame& request, uint32_t status) {
    // The output is as long as the shorter of the input and the requested output length. Each byte
    // is the input plus one, wrapping at 255: data {0x01, 0xFF} with outputLength 8 gives {0x02,
    // 0x00}.
    std::vector<uint8_t> out(std::min<size_t>(request.data.size(), request.outputLength));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(request.data[i] + 1);
    return kdriver::DoneFrame(request.id, status, std::move(out));
}

void TestDevice::Release() {
    std::lock_guard lock(mu_);
    for (const Held& h : held_)
        if (connections_.count(h.fd)) Send(h.fd, echo(h.request, behaviours_[h.request.controlCode].status));
    held_.clear();
}

// The caller holds mu_. Held requests of the descriptor are dropped so a later Release never
// writes to a reused descriptor number. The count and notify wake AwaitClosedConnections.
void TestDevice::CloseConnection(int fd) {
    ::close(fd);
    connections_.erase(fd);
    std::erase_if(held_, [fd](const Held& h) { return h.fd == fd; });
    ++closed_;
    changed_.notify_all();
}

void TestDevice::UnplugLocked() {
    if (listen_ >= 0) {
        ::unlink(path_.c_str());
        ::close(listen_);
        listen_ = -1;
    }
    // The descriptors are copied first because CloseConnection erases from connections_. Only
    // connections that completed an open get REMOVED.
    std::vector<int> open;
    for (auto& [fd, c] : connections_) open.push_back(fd);
    for (const int fd : open) {
        if (connections_[fd].opened) Send(fd, kdriver::RemovedFrame());
        CloseConnection(fd);
    }
}

void TestDevice::Unplug() {
    std::lock_guard lock(mu_);
    UnplugLocked();
}

void TestDevice::Serve(Connection& c, const Frame& frame) {
    if (frame.kind == FrameKind::kOpen) {
        bool taken = false;
        // One connection may be open at a time. A later open gets ERROR_ACCESS_DENIED and stays
        // unopened. A repeat open on the opened connection also finds it taken and clears its
        // flag.
        for (auto& [fd, other] : connections_) taken = taken || other.opened;
        Send(c.fd, kdriver::OpenedFrame(taken ? win::ERROR_ACCESS_DENIED : 0, classCode_));
        c.opened = !taken;
        opens_ += c.opened ? 1 : 0;
        return;
    }
    if (frame.kind == FrameKind::kCancel) {
        // No reply is sent. Dropping the matching held request keeps Release from answering it.
        cancels_.push_back(frame.id);
        std::erase_if(held_, [&](const Held& h) { return h.fd == c.fd && h.request.id == frame.id; });
        return;
    }
    requests_.push_back(frame);
    // operator[] gives an unset control code the default behaviour: DONE at once with status 0.
    const Behaviour b = behaviours_[frame.controlCode];
    const int fd = c.fd;
    switch (b.reply) {
        case Reply::kDone: Send(fd, echo(frame, b.status)); break;
        case Reply::kPending:
            Send(fd, kdriver::PendingFrame(frame.id));
            held_.push_back({fd, frame});
            break;
        case Reply::kStall: held_.push_back({fd, frame}); break;
        case Reply::kPendOutOfTurn:
            Send(fd, kdriver::PendingFrame(frame.id));
            Send(fd, echo(frame, b.status));
            break;
        case Reply::kUnplug: UnplugLocked(); break;
        case Reply::kDie:
            // Stops listening but leaves the socket file behind, as a killed process does.
            ::close(listen_);
            listen_ = -1;
            CloseConnection(fd);
            break;
        case Reply::kWrongMagic: {
            auto bytes = kdriver::EncodeFrame(echo(frame, 0));
            // Inverting the first encoded byte gives the answer a wrong magic while the rest of
            // the DONE stays intact.
            bytes[0] ^= 0xFF;
            [[maybe_unused]] const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            break;
        }
        case Reply::kDoneTooLong: {
            Frame done = echo(frame, 0);
            done.data.resize(frame.outputLength + 1);
            Send(fd, done);
            break;
        }
        case Reply::kUnknownId: {
            Frame done = echo(frame, 0);
            done.id += 1000;
            Send(fd, done);
            break;
        }
        case Reply::kHalfHeader: {
            const auto bytes = kdriver::EncodeFrame(echo(frame, 0));
            // Only half of the header goes out and the connection stays open, so the port waits on
            // an incomplete header.
            [[maybe_unused]] const ssize_t n = ::send(fd, bytes.data(), kdriver::kFrameHeaderSize / 2, MSG_NOSIGNAL);
            break;
        }
        case Reply::kCutFrame: {
            const auto bytes = kdriver::EncodeFrame(echo(frame, 0));
            // Only the first 20 encoded bytes are sent before the connection closes.
            [[maybe_unused]] const ssize_t n = ::send(fd, bytes.data(), 20, MSG_NOSIGNAL);
            CloseConnection(fd);
            break;
        }
    }
}

void TestDevice::Loop() {
    std::unique_lock lock(mu_);
    uint8_t buffer[65536];
    while (!stop_) {
        // The list is rebuilt each round because connections and the listening socket change
        // between rounds. The wake pipe is always at index 0.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
        if (listen_ >= 0) fds.push_back({listen_, POLLIN, 0});
        for (auto& [fd, c] : connections_) fds.push_back({fd, POLLIN, 0});
        lock.unlock();
        ::poll(fds.data(), fds.size(), -1);
        lock.lock();
        if (fds[0].revents) {
            // The pipe is drained so the next poll does not return at once.
            while (::read(wake_[0], buffer, sizeof buffer) > 0) {
            }
        }
        for (const pollfd& p : fds) {
            if (!p.revents || p.fd == wake_[0]) continue;
            // listen_ may have been closed earlier in this round by Serve. Its stale pollfd then
            // no longer matches and falls through to the connection lookup, which skips it.
            if (p.fd == listen_) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections_[fd].fd = fd;
                continue;
            }
            const auto it = connections_.find(p.fd);
            // A connection closed earlier in this round by Serve is skipped.
            if (it == connections_.end()) continue;
            const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                CloseConnection(p.fd);
                continue;
            }
            Connection& c = it->second;
            c.decoder.Feed(buffer, static_cast<size_t>(n));
            Frame frame;
            kdriver::FrameDecoder::Result result;
            while ((result = c.decoder.Next(&frame)) == kdriver::FrameDecoder::Result::kFrame) {
                Serve(c, frame);
                // Serve may have closed this connection, leaving c dangling, so decoding stops
                // there.
                if (!connections_.count(p.fd)) break;
            }
            // A malformed stream closes the connection. Any other result waits for more bytes in a
            // later round.
            if (result == kdriver::FrameDecoder::Result::kMalformed) CloseConnection(p.fd);
        }
        changed_.notify_all();
    }
}

template <typename Predicate>
bool TestDevice::Await(Predicate done) {
    std::unique_lock lock(mu_);
    // Each wait gives up after 20 seconds and returns false, so a missing frame fails the case
    // instead of hanging it.
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return done(); });
}

bool TestDevice::AwaitRequests(size_t count) {
    return Await([&] { return requests_.size() >= count; });
}

bool TestDevice::AwaitCancels(size_t count) {
    return Await([&] { return cancels_.size() >= count; });
}

bool TestDevice::AwaitClosedConnections(size_t count) {
    return Await([&] { return closed_ >= count; });
}

// The copy is taken under the lock, so the caller can read it while the loop keeps appending.
std::vector<Frame> TestDevice::Requests() {
    std::lock_guard lock(mu_);
    return requests_;
}

std::vector<uint32_t> TestDevice::Cancels() {
    std::lock_guard lock(mu_);
    return cancels_;
}

int TestDevice::Opens() {
    std::lock_guard lock(mu_);
    return opens_;
}

}  // namespace kdtest
