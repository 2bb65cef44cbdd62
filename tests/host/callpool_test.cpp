// The call threads: calls past the threads wait in the queue, calls past the queue are refused,
// and a stop runs every call taken.
#include "callpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using webapihost::CallPool;

// Calls that block until opened.
class Gate {
 public:
  CallPool::Call Blocked(std::atomic<int>& ran) {
    return [this, &ran] {
      std::unique_lock<std::mutex> lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      ++ran;
    };
  }
  void WaitForEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this, count] { return entered_ >= count; });
  }
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

TEST(CallPool, QueuesPastItsThreadsRefusesPastItsQueueAndRunsEveryCallTaken) {
  Gate gate;
  std::atomic<int> ran{0};
  {
    CallPool pool(2, 3);
    for (int i = 0; i < 2; ++i) {
      CallPool::Call call = gate.Blocked(ran);
      ASSERT_TRUE(pool.TrySubmit(call));
    }
    gate.WaitForEntered(2);
    for (int i = 0; i < 3; ++i) {
      CallPool::Call call = gate.Blocked(ran);
      EXPECT_TRUE(pool.TrySubmit(call)) << "queued " << i;
    }
    CallPool::Call refused = gate.Blocked(ran);
    EXPECT_FALSE(pool.TrySubmit(refused));
    EXPECT_TRUE(refused) << "a refused call stays with its caller";
    gate.Open();
    pool.Stop();
    CallPool::Call late = gate.Blocked(ran);
    EXPECT_FALSE(pool.TrySubmit(late));
  }
  EXPECT_EQ(ran, 5);
}

TEST(CallPool, APlaceFreedByACallThatEndedTakesTheNext) {
  CallPool pool(1, 0);
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i) {
    CallPool::Call call = [&ran] { ++ran; };
    while (!pool.TrySubmit(call)) {
      std::this_thread::yield();
    }
  }
  pool.Stop();
  EXPECT_EQ(ran, 50);
}

}  // namespace
