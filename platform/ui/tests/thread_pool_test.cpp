// The default thread pool: ids, status and results, functions that never wait
// for one another, their user-interface calls served while the interface
// thread waits, and the end of the pool. Every test runs in a process of its
// own (one CTest entry each), so ending the pool ends it for that test alone.
#include "platform/ui/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/ui.h"
#include "scripted_ui.h"
#include "ui_test.h"

namespace {

using namespace std::chrono_literals;

// Holds the functions given it at their start until the test opens it.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard<std::mutex> g(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> g(lock_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(g, [&] { return open_; });
  }
  // Real time only bounds a failing test; nothing is timed.
  bool WaitForWaiting(int count) {
    std::unique_lock<std::mutex> g(lock_);
    return changed_.wait_for(g, 20s, [&] { return waiting_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

int HeldSeven(void *data) {
  static_cast<Gate *>(data)->Pass();
  return 7;
}

class ThreadPool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own thread is the user-interface thread.
    StartScriptedPopups();
    panel_ = ui::LoadPanel(0, "UiTest.uir", MAIN);
    ASSERT_GT(panel_, 0) << ui::LastErrorText();
  }
  void TearDown() override {
    ui::DiscardPanel(panel_);
    StopScriptedPopups();
  }
  static int panel_;
};

int ThreadPool::panel_ = 0;

TEST_F(ThreadPool, ResultsComeBackThroughWaitAndResultUnderDistinctIds) {
  static std::atomic<int> runs{0};
  auto twice = [](void *data) -> int {
    ++runs;
    return 2 * *static_cast<int *>(data);
  };
  int inputs[5] = {1, 2, 3, 4, 5};
  std::set<int> ids;
  std::vector<int> order;
  for (int &input : inputs) {
    int id = 0;
    ASSERT_EQ(ui::ScheduleThreadFunction(twice, &input, &id), 0);
    EXPECT_GT(id, 0);
    ids.insert(id);
    order.push_back(id);
  }
  EXPECT_EQ(ids.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(ui::WaitForThreadFunction(order[i]), 0);
    int status = 0, result = 0;
    ASSERT_EQ(ui::GetThreadFunctionStatus(order[i], &status), 0);
    EXPECT_EQ(status, ui::kThreadFunctionDone);
    ASSERT_EQ(ui::GetThreadFunctionResult(order[i], &result), 0);
    EXPECT_EQ(result, 2 * inputs[i]);
    EXPECT_EQ(ui::ReleaseThreadFunctionId(order[i]), 0);
  }
  EXPECT_EQ(runs.load(), 5);
  // A later id is new as well.
  int id = 0;
  ASSERT_EQ(ui::ScheduleThreadFunction(twice, &inputs[0], &id), 0);
  EXPECT_GT(id, *ids.rbegin());
  EXPECT_EQ(ui::WaitForThreadFunction(id), 0);
  EXPECT_EQ(ui::ScheduleThreadFunction(nullptr, nullptr, &id), ui::kErrBadValue);
}

TEST_F(ThreadPool, StatusGoesFromQueuedThroughRunningToDone) {
  Gate gate;
  int id = 0;
  ASSERT_EQ(ui::ScheduleThreadFunction(HeldSeven, &gate, &id), 0);
  int status = 0, result = 0;
  ASSERT_EQ(ui::GetThreadFunctionStatus(id, &status), 0);
  // Queued until a pool thread has taken it up, which may already have happened.
  EXPECT_TRUE(status == ui::kThreadFunctionQueued || status == ui::kThreadFunctionRunning) << status;
  ASSERT_TRUE(gate.WaitForWaiting(1));
  ASSERT_EQ(ui::GetThreadFunctionStatus(id, &status), 0);
  EXPECT_EQ(status, ui::kThreadFunctionRunning);
  EXPECT_EQ(ui::GetThreadFunctionResult(id, &result), ui::kErrThreadFunctionNotDone);
  EXPECT_EQ(ui::ReleaseThreadFunctionId(id), ui::kErrThreadFunctionNotDone);
  gate.Open();
  ASSERT_EQ(ui::WaitForThreadFunction(id), 0);
  ASSERT_EQ(ui::GetThreadFunctionStatus(id, &status), 0);
  EXPECT_EQ(status, ui::kThreadFunctionDone);
  ASSERT_EQ(ui::GetThreadFunctionResult(id, &result), 0);
  EXPECT_EQ(result, 7);
}

TEST_F(ThreadPool, ThirtyTwoFunctionsThatEachWaitForAllTheOthersToStartComplete) {
  // None could end before all 32 had started: each needs a thread of its own.
  Gate gate;
  std::vector<int> ids(32);
  for (int &id : ids) ASSERT_EQ(ui::ScheduleThreadFunction(HeldSeven, &gate, &id), 0);
  ASSERT_TRUE(gate.WaitForWaiting(32));
  gate.Open();
  for (const int id : ids) {
    int result = 0;
    ASSERT_EQ(ui::WaitForThreadFunction(id), 0);
    ASSERT_EQ(ui::GetThreadFunctionResult(id, &result), 0);
    EXPECT_EQ(result, 7);
  }
}

TEST_F(ThreadPool, AFunctionThatSchedulesAnotherAndWaitsForItCompletes) {
  auto outer = [](void *data) -> int {
    int id = 0, result = 0;
    if (ui::ScheduleThreadFunction(+[](void *) -> int { return 5; }, data, &id) != 0) return -1;
    if (ui::WaitForThreadFunction(id) != 0 || ui::GetThreadFunctionResult(id, &result) != 0) return -2;
    return result + 1;
  };
  int id = 0, result = 0;
  ASSERT_EQ(ui::ScheduleThreadFunction(outer, nullptr, &id), 0);
  ASSERT_EQ(ui::WaitForThreadFunction(id), 0);
  ASSERT_EQ(ui::GetThreadFunctionResult(id, &result), 0);
  EXPECT_EQ(result, 6);
}

// A deferred call posted before the wait: it must not run inside it.
std::vector<std::string> g_events;

TEST_F(ThreadPool, TheInterfaceThreadServesAFunctionsControlCallsWhileItWaitsAndNothingElse) {
  g_events.clear();
  ui::PostDeferredCall([](void *) { g_events.push_back("deferred"); }, nullptr);
  auto setAndRead = [](void *data) -> int {
    const int panel = *static_cast<int *>(data);
    if (ui::SetCtrlVal(panel, MAIN_COUNT, 42) != 0) return -1;
    int value = 0;
    if (ui::GetCtrlVal(panel, MAIN_COUNT, &value) != 0) return -2;
    return value;
  };
  int id = 0, result = 0;
  ASSERT_EQ(ui::ScheduleThreadFunction(setAndRead, &panel_, &id), 0);
  ASSERT_EQ(ui::WaitForThreadFunction(id), 0);
  g_events.push_back("waited");
  ASSERT_EQ(ui::GetThreadFunctionResult(id, &result), 0);
  EXPECT_EQ(result, 42);
  int value = 0;
  ui::GetCtrlVal(panel_, MAIN_COUNT, &value);
  EXPECT_EQ(value, 42);
  ui::ProcessSystemEvents();
  EXPECT_EQ(g_events, (std::vector<std::string>{"waited", "deferred"}));
}

TEST_F(ThreadPool, UnknownReleasedAndForgottenIdsGiveErrors) {
  int status = 0, result = 0;
  for (const int id : {0, -3, 999999}) {
    EXPECT_EQ(ui::GetThreadFunctionStatus(id, &status), ui::kErrNoThreadFunction) << id;
    EXPECT_EQ(ui::GetThreadFunctionResult(id, &result), ui::kErrNoThreadFunction) << id;
    EXPECT_EQ(ui::WaitForThreadFunction(id), ui::kErrNoThreadFunction) << id;
    EXPECT_EQ(ui::ReleaseThreadFunctionId(id), ui::kErrNoThreadFunction) << id;
  }
  auto one = [](void *) -> int { return 1; };
  int released = 0;
  ASSERT_EQ(ui::ScheduleThreadFunction(one, nullptr, &released), 0);
  ASSERT_EQ(ui::WaitForThreadFunction(released), 0);
  ASSERT_EQ(ui::ReleaseThreadFunctionId(released), 0);
  EXPECT_EQ(ui::GetThreadFunctionStatus(released, &status), ui::kErrNoThreadFunction);
  EXPECT_EQ(ui::ReleaseThreadFunctionId(released), ui::kErrNoThreadFunction);

  // Records nobody releases are kept for a bounded number of ids, oldest dropped first.
  std::vector<int> ids(ui::kThreadFunctionRecordsKept + 1);
  for (int &id : ids) {
    ASSERT_EQ(ui::ScheduleThreadFunction(one, nullptr, &id), 0);
    ASSERT_EQ(ui::WaitForThreadFunction(id), 0);
  }
  EXPECT_EQ(ui::GetThreadFunctionStatus(ids.front(), &status), ui::kErrNoThreadFunction);
  EXPECT_EQ(ui::GetThreadFunctionStatus(ids[1], &status), 0);
  EXPECT_EQ(ui::GetThreadFunctionStatus(ids.back(), &status), 0);
}

TEST_F(ThreadPool, EndingWaitsForARunningFunctionServingItsCallsAndRefusesNewOnes) {
  static Gate gate;
  static std::atomic<bool> finished{false};
  auto lateCall = [](void *data) -> int {
    gate.Pass();
    // Its interface call comes while the interface thread is ending the pool.
    const int rc = ui::SetCtrlVal(*static_cast<int *>(data), MAIN_COUNT, 9);
    finished = true;
    return rc;
  };
  int id = 0;
  ASSERT_EQ(ui::ScheduleThreadFunction(lateCall, &panel_, &id), 0);
  ASSERT_TRUE(gate.WaitForWaiting(1));
  std::thread opener([] {
    std::this_thread::sleep_for(10ms);  // a little later than the start of the end, most of the time
    gate.Open();
  });
  ui::EndThreadPool();
  EXPECT_TRUE(finished.load());
  opener.join();
  int result = -1, value = 0;
  ASSERT_EQ(ui::GetThreadFunctionResult(id, &result), 0);
  EXPECT_EQ(result, 0);
  ui::GetCtrlVal(panel_, MAIN_COUNT, &value);
  EXPECT_EQ(value, 9);
  int later = 0;
  EXPECT_EQ(ui::ScheduleThreadFunction(HeldSeven, &gate, &later), ui::kErrThreadPoolEnded);
  EXPECT_EQ(later, 0);
  ui::EndThreadPool();  // again: nothing
}

}  // namespace
