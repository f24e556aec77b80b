/*
 * Runs a fixed set of timeout slots. Each slot holds a steady_timer on one watcher thread and
 * hands expiries to a worker pool that calls the slot's callback. The usual order is TakeSlot,
 * then Set or Cancel as often as needed, then GiveBack. Timers fire only while Start has the
 * watcher running. Each take gives the slot a new generation, so an expiry left over from an
 * earlier take is dropped.
 */
#include "timeout_manager.h"

#include <chrono>

namespace linqo {

namespace {
// The time-out pool: 1 to 4 workers.
constexpr WorkerPool::Params kTimeoutPool{1, 1, 4, 1, 30000};
}  // namespace

CLinqoTimeoutManager::CLinqoTimeoutManager() : pool_(kTimeoutPool) {}

CLinqoTimeoutManager::~CLinqoTimeoutManager() { Stop(); }

// Callers hold lock_.
bool CLinqoTimeoutManager::Valid(int index) const {
    return active_ > 0 && index >= 0 && index < kSlots && slots_[index].inUse;
}

int CLinqoTimeoutManager::TakeSlot(Callback callback, void* context) {
    std::lock_guard<std::mutex> guard(lock_);
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.inUse) continue;
        if (!s.timer) s.timer = std::make_unique<boost::asio::steady_timer>(io_);
        s.callback = callback;
        s.context = context;
        // The first take of slot i sets the generation to (i + 1) << 16, and each later take adds
        // 1. For example, slot 2 gets 0x30000 and then 0x30001.
        s.generation = s.generation == 0 ? static_cast<uint32_t>(i + 1) << 16 : s.generation + 1;
        s.inUse = true;
        ++active_;
        return i;
    }
    return -1;
}

bool CLinqoTimeoutManager::GiveBack(int index) {
    if (index < 0 || index >= kSlots) return false;
    // Wait for a callback of this slot that is running now.
    std::lock_guard<std::mutex> running(slots_[index].running);
    std::lock_guard<std::mutex> guard(lock_);
    if (!Valid(index)) return false;
    Slot& s = slots_[index];
    s.timer->cancel();
    s.inUse = false;
    s.callback = nullptr;
    s.context = nullptr;
    --active_;
    return true;
}

bool CLinqoTimeoutManager::Set(int index, uint32_t milliseconds, uint32_t token) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Valid(index)) return false;
    Slot& s = slots_[index];
    // Re-arming cancels any pending wait; that handler gets an error and is ignored.
    s.timer->expires_after(std::chrono::milliseconds(milliseconds));
    const uint32_t generation = s.generation;
    s.timer->async_wait([this, index, generation, token](const boost::system::error_code& ec) {
        if (!ec) Expired(index, generation, token);
    });
    return true;
}

bool CLinqoTimeoutManager::Cancel(int index) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!Valid(index)) return false;
    // The slot stays taken and can be Set again.
    slots_[index].timer->cancel();
    return true;
}

bool CLinqoTimeoutManager::IsCurrent(int index, uint32_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    return Valid(index) && slots_[index].generation == generation;
}

uint32_t CLinqoTimeoutManager::Generation(int index) {
    std::lock_guard<std::mutex> guard(lock_);
    return index >= 0 && index < kSlots ? slots_[index].generation : 0;
}

void CLinqoTimeoutManager::Expired(int index, uint32_t generation, uint32_t token) {
    // Runs on the watching thread: hand the expiry to a worker.
    pool_.Post([this, index, generation, token] {
        Slot& s = slots_[index];
        std::lock_guard<std::mutex> running(s.running);
        Callback callback;
        void* context;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Checking under lock_ drops an expiry whose slot was given back or taken again after
            // the timer fired.
            if (!Valid(index) || s.generation != generation || !s.callback) return;
            callback = s.callback;
            context = s.context;
        }
        try {
            // The callback gets the context, the token given to Set, and 0. Its exceptions are
            // swallowed.
            callback(context, token, 0);
        } catch (...) {
        }
    });
}

void CLinqoTimeoutManager::Start() {
    if (watcher_.joinable()) return;
    pool_.Start();
    io_.restart();
    work_.emplace(boost::asio::make_work_guard(io_));
    watcher_ = std::thread([this] {
        // A failing wait ends the watch instead of retrying it for ever.
        try {
            io_.run();
        } catch (...) {
        }
    });
}

// Timers are cancelled and the watcher is joined before the pool stops, so no expiry is posted
// after that point. Generations survive, so later takes still get new numbers.
void CLinqoTimeoutManager::Stop() {
    if (watcher_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            for (Slot& s : slots_)
                if (s.timer) s.timer->cancel();
        }
        work_.reset();
        io_.stop();
        watcher_.join();
    }
    pool_.Stop();
    std::lock_guard<std::mutex> guard(lock_);
    for (Slot& s : slots_) {
        s.timer.reset();
        s.inUse = false;
        s.callback = nullptr;
        s.context = nullptr;
    }
    active_ = 0;
}

}  // namespace linqo
