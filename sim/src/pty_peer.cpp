#include "sim/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

PtyPeer::PtyPeer(std::string terminator) : terminator_(std::move(terminator)) {
    // A serial line has no echo and no line editing: the slave starts raw.
    termios raw{};
    ::cfmakeraw(&raw);
    raw.c_cflag |= CLOCAL | CREAD;
    char name[128] = {};
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    // The peer keeps the slave open too, so that the driver closing and
    // reopening the port does not hang the line up.
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { Run(); });
}

PtyPeer::~PtyPeer() {
    stop_ = true;
    Wake();
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (wake_ >= 0) ::close(wake_);
}

void PtyPeer::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
}

void PtyPeer::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> g(lock_);
    handler_ = std::move(handler);
}

void PtyPeer::SetDelay(Milliseconds delay) {
    std::lock_guard<std::mutex> g(lock_);
    delay_ = delay;
}

void PtyPeer::SetSilent(bool silent) {
    std::lock_guard<std::mutex> g(lock_);
    silent_ = silent;
}

void PtyPeer::SetGarbled(bool garbled) {
    std::lock_guard<std::mutex> g(lock_);
    garbled_ = garbled;
}

void PtyPeer::HangUp() {
    hangUpRequested_ = true;
    Wake();
    changed_.notify_all();
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [this] { return hungUp_.load(); });
}

void PtyPeer::Send(std::string_view bytes) { WriteAll(bytes); }

std::vector<std::string> PtyPeer::Commands() const {
    std::lock_guard<std::mutex> g(lock_);
    return commands_;
}

std::string PtyPeer::Received() const {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

bool PtyPeer::WaitForCommands(size_t count, Milliseconds timeout) const {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, timeout, [&] { return commands_.size() >= count; });
}

void PtyPeer::ClearRecord() {
    std::lock_guard<std::mutex> g(lock_);
    commands_.clear();
    received_.clear();
}

std::string PtyPeer::Garble(std::string_view reply) {
    std::string out(reply);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u > 0x20 && u < 0x7F) c = static_cast<char>(0x21 + (u - 0x21 + 47) % 94);
    }
    return out;
}

void PtyPeer::WriteAll(std::string_view bytes) {
    std::lock_guard<std::mutex> g(writeLock_);
    size_t done = 0;
    while (done < bytes.size() && !hangUpRequested_ && !stop_) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
}

void PtyPeer::Run() {
    char chunk[1024];
    while (!stop_) {
        if (hangUpRequested_ && !hungUp_) {
            std::lock_guard<std::mutex> w(writeLock_);
            std::lock_guard<std::mutex> g(lock_);
            ::close(master_);
            ::close(slave_);
            master_ = slave_ = -1;
            hungUp_ = true;
            changed_.notify_all();
        }
        if (hungUp_) {
            pollfd p{wake_, POLLIN, 0};
            ::poll(&p, 1, -1);
            uint64_t v;
            [[maybe_unused]] auto r = ::read(wake_, &v, sizeof v);
            continue;
        }
        pollfd p[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
        ::poll(p, 2, -1);
        if (p[1].revents & POLLIN) {
            uint64_t v;
            [[maybe_unused]] auto r = ::read(wake_, &v, sizeof v);
        }
        if (!(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) continue;

        std::vector<std::string> complete;
        {
            std::lock_guard<std::mutex> g(lock_);
            received_.append(chunk, static_cast<size_t>(n));
            partial_.append(chunk, static_cast<size_t>(n));
            if (terminator_.empty()) {
                complete.push_back(std::move(partial_));
                partial_.clear();
            } else {
                size_t pos;
                while ((pos = partial_.find(terminator_)) != std::string::npos) {
                    complete.push_back(partial_.substr(0, pos + terminator_.size()));
                    partial_.erase(0, pos + terminator_.size());
                }
            }
        }
        for (const auto& command : complete) {
            Handler handler;
            Milliseconds delay;
            bool silent, garbled;
            {
                std::lock_guard<std::mutex> g(lock_);
                commands_.push_back(command);
                handler = handler_;
                delay = delay_;
                silent = silent_;
                garbled = garbled_;
            }
            changed_.notify_all();
            std::optional<std::string> reply = handler ? handler(command) : std::nullopt;
            if (!reply || silent) continue;
            if (delay.count() > 0) {
                std::unique_lock<std::mutex> g(lock_);
                changed_.wait_for(g, delay, [this] { return stop_ || hangUpRequested_; });
                if (stop_ || hangUpRequested_) break;
            }
            WriteAll(garbled ? Garble(*reply) : *reply);
        }
    }
}

Script::Script(std::vector<Exchange> exchanges) : state_(std::make_shared<State>()) {
    state_->exchanges = std::move(exchanges);
}

PtyPeer::Handler Script::Handler() {
    auto state = state_;
    return [state](const std::string& command) -> std::optional<std::string> {
        std::lock_guard<std::mutex> g(state->lock);
        if (state->next < state->exchanges.size() && state->exchanges[state->next].command == command)
            return state->exchanges[state->next++].reply;
        state->unexpected.push_back(command);
        return std::nullopt;
    };
}

bool Script::Done() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->next == state_->exchanges.size();
}

std::vector<std::string> Script::Unexpected() const {
    std::lock_guard<std::mutex> g(state_->lock);
    return state_->unexpected;
}

}  // namespace sim
