/*
 * A test client that connects to a Unix stream socket at a path and plays the port's end of the
 * board's protocol. It writes frames through the frame codec's encoder and reads back frames that
 * a decoder, set for the to-port direction, pulls out of the received bytes. Sending never reports
 * failure. Next does all the reading: it keeps bytes in the decoder across calls and records
 * whether the stream ended, turned malformed or was cut inside a frame. Open pairs an OPEN with
 * its reply and keeps the class code, and WaitForEnd drains frames until the board closes.
 */
#pragma once
// The port's side of one connection, spoken directly with the frame codec, so
// the boards' transport is tested without the port.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/kdriver/frame_codec.h"

namespace sim::board::testing {

class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy below takes path.size() + 1 bytes, the path and its NUL, so the size must stay
        // below sun_path's.
        if (path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // On a failed connect the descriptor is closed and fd_ becomes -1, so Connected() is
        // false, sends do nothing and Next returns only frames the decoder already holds.
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() { Close(); }
    // Copying is deleted because two copies would both close the same descriptor.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    void Send(const kdriver::Frame& frame) { SendBytes(kdriver::EncodeFrame(frame)); }
    // Loops because send may take fewer bytes than offered. MSG_NOSIGNAL turns a write to a closed
    // peer into an error return instead of SIGPIPE. An error or zero return stops silently and
    // leaves the rest unsent.
    void SendBytes(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (fd_ >= 0 && at < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
    }
    void SendOpen(uint32_t flags = 0) {
        kdriver::Frame f;
        f.kind = kdriver::FrameKind::kOpen;
        f.flags = flags;
        f.processId = static_cast<uint32_t>(::getpid());
        Send(f);
    }
    void SendIoctl(uint32_t id, uint32_t controlCode, std::vector<uint8_t> input) {
        kdriver::Frame f;
        f.kind = kdriver::FrameKind::kIoctl;
        f.id = id;
        f.controlCode = controlCode;
        // outputLength is set to the input's size, so it matches the data's length.
        f.outputLength = static_cast<uint32_t>(input.size());
        f.data = std::move(input);
        Send(f);
    }
    void SendCancel(uint32_t id) {
        kdriver::Frame f;
        f.kind = kdriver::FrameKind::kCancel;
        f.id = id;
        Send(f);
    }
    // OPEN, then the OPENED's status (or ~0u when none came).
    uint32_t Open(uint32_t flags = 0) {
        // If the first frame back is not OPENED, or if none arrives in time, the result is ~0u and
        // the class code keeps its old value. A non-OPENED frame read here is consumed and not
        // seen by later calls.
        SendOpen(flags);
        auto f = Next();
        if (!f || f->kind != kdriver::FrameKind::kOpened) return ~0u;
        classCode_ = f->classCode;
        return f->status;
    }
    uint32_t OpenedClass() const { return classCode_; }

    // The next frame from the board; nullopt when none came within the limit
    // (real time: only a guard against a hang), the connection ended, or the
    // stream turned malformed.
    std::optional<kdriver::Frame> Next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // Frames already decoded come out before the end or the socket is checked. Frames that
        // arrived before the board closed are therefore still returned after Ended() turns true.
        kdriver::Frame frame;
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto r = decoder_.Next(&frame);
            if (r == kdriver::FrameDecoder::Result::kFrame) return frame;
            if (r == kdriver::FrameDecoder::Result::kMalformed) {
                malformed_ = true;
                return std::nullopt;
            }
            if (ended_ || fd_ < 0) return std::nullopt;
            // The deadline is fixed once per call, so several partial reads share one budget. For
            // example, with a 10 s limit and 4 s already spent, poll waits at most 6000 ms.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            // A poll timeout or error returns without setting ended_, so a later call may still
            // read.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            uint8_t chunk[65536];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero (an orderly close) or an error marks the end. InsideFrame at that moment tells
            // whether the board stopped part-way through a frame. The loop continues so the
            // decoder can still return or reject what it holds.
            if (n <= 0) {
                ended_ = true;
                cutInsideFrame_ = decoder_.InsideFrame();
                continue;
            }
            decoder_.Feed(chunk, static_cast<size_t>(n));
        }
    }
    // Waits for the board's end of the connection.
    bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // Frames that arrive first are read and dropped. A timeout returns false. A malformed
        // stream stops the loop, and the result is then true only if the close had already been
        // seen.
        while (!ended_ && !malformed_)
            if (!Next(limit) && !ended_) return false;
        return ended_;
    }
    bool Malformed() const { return malformed_; }
    bool Ended() const { return ended_; }
    bool CutInsideFrame() const { return cutInsideFrame_; }

private:
    int fd_ = -1;
    // Decodes the direction toward the port, that is, the board's frames.
    kdriver::FrameDecoder decoder_{kdriver::Direction::kToPort};
    bool malformed_ = false;
    bool ended_ = false;
    bool cutInsideFrame_ = false;
    uint32_t classCode_ = 0;
};

}  // namespace sim::board::testing
