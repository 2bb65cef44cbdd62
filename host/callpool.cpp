#include "callpool.h"

#include <utility>

namespace webapihost {

CallPool::CallPool(unsigned threads, unsigned queue) : waiting_(std::size_t{threads} + queue) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this] { RunCalls(); });
  }
}

CallPool::~CallPool() { Stop(); }

bool CallPool::TrySubmit(Call& call) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || inFlight_ == waiting_.size()) {
      return false;
    }
    waiting_[(first_ + waitingCount_) % waiting_.size()] = std::move(call);
    ++waitingCount_;
    ++inFlight_;
    // A thread that is not asleep takes the call when it is through with its own.
    wake = sleeping_ != 0;
  }
  if (wake) {
    wake_.notify_one();
  }
  return true;
}

void CallPool::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) {
      thread.join();
    }
  }
}

void CallPool::RunCalls() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (waitingCount_ == 0 && !stopping_) {
      ++sleeping_;
      wake_.wait(lock, [this] { return waitingCount_ != 0 || stopping_; });
      --sleeping_;
    }
    if (waitingCount_ == 0) {
      return;
    }
    Call call = std::move(waiting_[first_]);
    first_ = (first_ + 1) % waiting_.size();
    --waitingCount_;
    lock.unlock();
    call();
    // Released before the place is given back: what it held is gone when the next call comes.
    call = nullptr;
    lock.lock();
    --inFlight_;
  }
}

}  // namespace webapihost
