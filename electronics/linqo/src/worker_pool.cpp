/*
 * Runs queued jobs on threads whose count moves between minThreads and maxThreads, with all state
 * under lock_. Start spawns max(initialThreads, minThreads). Post grows the pool when jobs
 * outnumber idle workers. Run retires a worker idle for maintenanceMs while more than keep are
 * running. Stop takes the threads and the queue under the lock, joins outside it and clears
 * started_ last, so Post is refused until Stop returns.
 */
#include "worker_pool.h"

#include <algorithm>
#include <chrono>

namespace linqo {

WorkerPool::WorkerPool(Params params) : params_(params) {}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Spawn() {
    ++running_;
    threads_.emplace_back([this] { Run(); });
}

void WorkerPool::Start() {
    std::lock_guard<std::mutex> guard(lock_);
    if (started_) return;
    started_ = true;
    stopping_ = false;
    for (int i = 0; i < std::max(params_.initialThreads, params_.minThreads); ++i) Spawn();
}

bool WorkerPool::Post(Job job) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_ || stopping_) return false;
    queue_.push_back(std::move(job));
    // With 1 idle worker and 2 queued jobs a thread is added, unless maxThreads are already
    // running.
    if (idle_ < static_cast<int>(queue_.size()) && running_ < params_.maxThreads) Spawn();
    wake_.notify_one();
    return true;
}

void WorkerPool::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    const int keep = std::max(params_.minThreads, params_.maxDormantThreads);
    for (;;) {
        if (stopping_) break;
        if (queue_.empty()) {
            ++idle_;
            const bool woken = wake_.wait_for(guard, std::chrono::milliseconds(params_.maintenanceMs),
                                              [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (!woken && running_ > keep) break;  // retire a surplus worker
            continue;
        }
        Job job = std::move(queue_.front());
        queue_.pop_front();
        guard.unlock();
        job();
        job = nullptr;  // release what the job holds before taking the lock again
        guard.lock();
    }
    --running_;
}

void WorkerPool::Stop() {
    std::vector<std::thread> threads;
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!started_) return;
        stopping_ = true;
        threads.swap(threads_);
        dropped.swap(queue_);
        wake_.notify_all();
    }
    for (std::thread& t : threads) {
        // Stop called from a job on a pool thread cannot join that thread, so that thread is
        // detached instead.
        if (t.get_id() == std::this_thread::get_id()) t.detach();
        else t.join();
    }
    // The dropped jobs are destroyed after the lock is released, so their destructors run without
    // holding it.
    dropped.clear();
    std::lock_guard<std::mutex> guard(lock_);
    started_ = false;
}

int WorkerPool::ThreadCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

}  // namespace linqo
