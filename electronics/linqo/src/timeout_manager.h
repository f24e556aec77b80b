#pragma once
// Request time-outs: a fixed table of 32 one-shot timers watched by one thread.
// Expiries go to a small worker pool that calls the slot's callback unless the
// slot was given back (or taken again) since the timer fired.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "worker_pool.h"

namespace linqo {

class CLinqoTimeoutManager {
public:
    static constexpr int kSlots = 32;
    // (context, token given to Set, 0)
    using Callback = void (*)(void* context, uint32_t token, uint32_t unused);

    CLinqoTimeoutManager();
    ~CLinqoTimeoutManager();

    // Lowest free slot, or -1 when all 32 are in use.
    int TakeSlot(Callback callback, void* context);
    bool GiveBack(int index);
    // Arms the slot's timer; the token comes back to the callback so the owner can
    // tell this arming from an earlier one.
    bool Set(int index, uint32_t milliseconds, uint32_t token);
    bool Cancel(int index);
    bool IsCurrent(int index, uint32_t generation);
    uint32_t Generation(int index);

    void Start();
    void Stop();

private:
    struct Slot {
        bool inUse = false;
        uint32_t generation = 0;
        std::unique_ptr<boost::asio::steady_timer> timer;
        Callback callback = nullptr;
        void* context = nullptr;
        // Held while the callback runs, so that giving the slot back waits for it.
        std::mutex running;
    };
    void Expired(int index, uint32_t generation, uint32_t token);
    bool Valid(int index) const;

    std::mutex lock_;
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread watcher_;
    WorkerPool pool_;
    int active_ = 0;
    std::array<Slot, kSlots> slots_;
};

}  // namespace linqo
