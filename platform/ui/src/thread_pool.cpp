/*
 * Runs caller functions on a process-wide pool of worker threads and keeps a record of each by an
 * increasing id, so a caller can poll, wait for, read and release its result. Schedule queues a
 * job and starts a new thread whenever the queued jobs outnumber the idle workers. Each worker
 * takes jobs from the front of the queue, runs one without the lock, then stores its result and
 * wakes every waiter. All state sits behind one mutex, and a waiter on the user-interface thread
 * serves marshalled calls instead of blocking. End closes the pool for good, waits for every
 * scheduled function to return and joins the threads.
 */
#include "platform/ui/thread_pool.h"

#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "model.h"
#include "platform/ui/ui.h"

namespace ui {
namespace {

// Status starts as queued; result means something only once status is done, which Result checks.
struct Record {
  int status = kThreadFunctionQueued;
  int result = 0;
};

struct Job {
  int id;
  ThreadFunction fn;
  void *data;
};

// Threads are added on demand and leave Work only once the pool is closed and the queue is empty.
class Pool {
 public:
  ~Pool() {
    // A program that never ended its pool: its threads are idle or finish
    // their functions before the process's state goes.
    Close();
    Join();
  }

  int Schedule(ThreadFunction fn, void *data, int *functionId) {
    // A null function is refused before the lock is taken and uses no id.
    if (!fn) return kErrBadValue;
    std::lock_guard<std::mutex> lock(lock_);
    // After Close, and once ids would pass INT_MAX, scheduling is refused, so ids never wrap or
    // repeat.
    if (ended_ || nextId_ == INT_MAX) return kErrThreadPoolEnded;
    const int id = nextId_++;
    if (functionId) *functionId = id;
    // A fresh record, queued, counted in unfinished_ until Finish runs for it.
    records_[id] = Record{};
    ++unfinished_;
    queue_.push_back(Job{id, fn, data});
    // Every queued function needs a thread of its own that is free for it.
    if (queue_.size() > idle_)
      threads_.emplace_back([this] { Work(); });
    else
      work_.notify_one();
    return 0;
  }

  int Status(int id, int *status) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = records_.find(id);
    if (it == records_.end()) return kErrNoThreadFunction;
    if (status) *status = it->second.status;
    return 0;
  }

  int Result(int id, int *result) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = records_.find(id);
    if (it == records_.end()) return kErrNoThreadFunction;
    if (it->second.status != kThreadFunctionDone) return kErrThreadFunctionNotDone;
    if (result) *result = it->second.result;
    return 0;
  }

  // Only a done record can be dropped; its id may still sit in done_, which Finish's trimming
  // tolerates.
  int Release(int id) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = records_.find(id);
    if (it == records_.end()) return kErrNoThreadFunction;
    if (it->second.status != kThreadFunctionDone) return kErrThreadFunctionNotDone;
    records_.erase(it);
    return 0;
  }

  int Wait(int id) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      // This first check tells an unknown id apart from one that vanishes later; WaitUntil takes
      // the lock again for each test.
      if (records_.find(id) == records_.end()) return kErrNoThreadFunction;
    }
    // A record forgotten while waited for belonged to a function that returned.
    WaitUntil([&] {
      const auto it = records_.find(id);
      return it == records_.end() || it->second.status == kThreadFunctionDone;
    });
    return 0;
  }

  void End() {
    // Closing first stops new schedules, so unfinished_ can only fall to zero; the pool stays
    // ended and later Schedule calls return kErrThreadPoolEnded.
    Close();
    WaitUntil([&] { return unfinished_ == 0; });
    Join();
  }

 private:
  void Close() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      ended_ = true;
    }
    work_.notify_all();
  }

  void Join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // The threads are moved out under the lock but joined outside it, because each worker needs
      // the lock to finish its last job and to see ended_.
      threads.swap(threads_);
    }
    for (auto &t : threads) t.join();
  }

  // Waits until `over` (asked under the pool's lock) holds; on the
  // user-interface thread its marshalled calls are served meanwhile.
  void WaitUntil(const std::function<bool()> &over) {
    if (model::OnUiThread()) {
      model::ServeMarshalledUntil([&] {
        std::lock_guard<std::mutex> lock(lock_);
        return over();
      });
      return;
    }
    std::unique_lock<std::mutex> lock(lock_);
    // Work notifies finished_ after every Finish, and the predicate is tested under lock_.
    finished_.wait(lock, over);
  }

  void Work() {
    std::unique_lock<std::mutex> lock(lock_);
    while (true) {
      // Queued jobs are taken before ended_ is checked, so a closed pool still runs everything
      // already queued.
      if (!queue_.empty()) {
        const Job job = queue_.front();
        queue_.pop_front();
        records_[job.id].status = kThreadFunctionRunning;
        lock.unlock();
        const int result = job.fn(job.data);
        lock.lock();
        Finish(job.id, result);
        // Unlocking before notifying lets the woken waiters take the lock at once; both plain
        // waiters and the marshalled wait on the user-interface thread are woken.
        lock.unlock();
        finished_.notify_all();
        model::WakeMarshalledWaiters();
        lock.lock();
        continue;
      }
      if (ended_) return;
      // idle_ counts the workers parked here, and Schedule compares it with the queue length.
      ++idle_;
      work_.wait(lock, [&] { return !queue_.empty() || ended_; });
      --idle_;
    }
  }

  void Finish(int id, int result) {
    // Called with lock_ held; unfinished_ falls for every returned job, even one whose record is
    // gone.
    --unfinished_;
    const auto it = records_.find(id);
    if (it == records_.end()) return;
    it->second.status = kThreadFunctionDone;
    it->second.result = result;
    done_.push_back(id);
    // At most kThreadFunctionRecordsKept done records stay, oldest dropped first, so a result not
    // read in time becomes kErrNoThreadFunction.
    while (done_.size() > static_cast<size_t>(kThreadFunctionRecordsKept)) {
      records_.erase(done_.front());  // nothing when it was released already
      done_.pop_front();
    }
  }

  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable finished_;
  std::map<int, Record> records_;
  std::deque<int> done_;  // ids of returned functions, oldest first
  std::deque<Job> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  int unfinished_ = 0;
  int nextId_ = 1;
  bool ended_ = false;
};

Pool &DefaultPool() {
  // A function-local static made on first use; at exit its destructor closes the pool and joins
  // the threads.
  static Pool pool;
  return pool;
}

}  // namespace

int ScheduleThreadFunction(ThreadFunction fn, void *data, int *functionId) {
  return DefaultPool().Schedule(fn, data, functionId);
}

int GetThreadFunctionStatus(int functionId, int *status) { return DefaultPool().Status(functionId, status); }

int WaitForThreadFunction(int functionId) { return DefaultPool().Wait(functionId); }

int GetThreadFunctionResult(int functionId, int *result) { return DefaultPool().Result(functionId, result); }

int ReleaseThreadFunctionId(int functionId) { return DefaultPool().Release(functionId); }

void EndThreadPool() { DefaultPool().End(); }

}  // namespace ui
