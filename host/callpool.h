// The threads that run module calls, apart from the threads that read and write connections: a
// call that blocks holds one call thread, never a connection's reading.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace webapihost {

class CallPool {
 public:
  using Call = std::function<void()>;

  // Threads that run calls, and how many more calls may wait for one of them.
  CallPool(unsigned threads, unsigned queue);
  // Runs every call taken, then ends the threads.
  ~CallPool();
  CallPool(const CallPool&) = delete;
  CallPool& operator=(const CallPool&) = delete;

  // Takes the call when a thread or a place in the queue is free, without allocating; false
  // when all are taken, or once Stop has begun.
  bool TrySubmit(Call& call);

  // Takes no more calls, waits for every call taken to end and ends the threads.
  void Stop();

 private:
  void RunCalls();

  std::mutex mutex_;
  std::condition_variable wake_;
  // A ring of every call taken and not yet started; a call runs once it leaves it.
  std::vector<Call> waiting_;
  std::size_t first_ = 0;
  std::size_t waitingCount_ = 0;
  // Calls taken and not yet ended: at most threads plus queue.
  std::size_t inFlight_ = 0;
  unsigned sleeping_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace webapihost
