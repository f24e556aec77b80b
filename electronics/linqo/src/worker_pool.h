#pragma once
// A pool of worker threads fed through one queue, growing from a minimum to a
// maximum when every worker is busy and shrinking back when workers stay idle.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace linqo {

class WorkerPool {
public:
    struct Params {
        int initialThreads;
        int minThreads;
        int maxThreads;
        int maxDormantThreads;
        uint32_t maintenanceMs;  // idle time after which a surplus worker retires
    };
    using Job = std::function<void()>;

    explicit WorkerPool(Params params);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Start();
    // False once the pool is stopping.
    bool Post(Job job);
    // Lets every worker finish the job in hand, drops the queued ones and joins.
    void Stop();
    int ThreadCount();

private:
    void Run();
    void Spawn();

    Params params_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    std::vector<std::thread> threads_;
    int running_ = 0;
    int idle_ = 0;
    bool started_ = false;
    bool stopping_ = false;
};

}  // namespace linqo
