// The serving threads, one per lane of connections, which run their connections' module calls
// themselves: no thread wakes another for a call. A call that goes on past the relief time hands
// its lane to another thread, so a call that blocks holds its own request only; the calls at once
// are bounded, a few more wait, and past them a call is refused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace webapihost {

class ServingLanes {
 public:
  using Call = std::function<void()>;
  // One turn of a lane's own work: waits at most the time given (kUntilWoken: until its events,
  // its own timers or Wake) and handles what came; the calls it takes run on the same thread
  // after it.
  using Turn = std::function<void(unsigned lane, std::chrono::milliseconds longest)>;
  // Ends the lane's wait in its turn, or its next one.
  using Wake = std::function<void(unsigned lane)>;
  static constexpr std::chrono::milliseconds kUntilWoken{-1};

  struct Settings {
    unsigned lanes;
    unsigned callThreads;  // calls at once, each on a thread of its own once it blocks
    unsigned callQueue;    // calls that may wait for one of them
    // How long a call runs before another thread takes over its lane.
    std::chrono::milliseconds relief;
  };

  // A lane sleeps in its turn until something wakes it: a call that ends on another thread wakes
  // its lane itself, a stop every lane.
  ServingLanes(const Settings& settings, Turn turn, Wake wake);
  // Stops, as Stop does.
  ~ServingLanes();
  ServingLanes(const ServingLanes&) = delete;
  ServingLanes& operator=(const ServingLanes&) = delete;

  // Starts a thread on each lane.
  void Start();

  // From a turn of the lane: takes the call, its place among the running reserved, to run after
  // the turn, or queues it to run once a call ends when as many run as may; false, the call left
  // with the caller, when as many wait too, or once Stop has begun.
  bool Take(unsigned lane, Call& call);

  // From a turn: whether a call may run at once, on the turn's own thread, where nothing else
  // waits for the lane; EndInTurn once it has. Such a call counts as one of the calls at once, and
  // no thread can take the lane over while it runs: one lane is always left that takes fresh
  // connections.
  bool StartInTurn();
  void EndInTurn();

  // Takes no more calls, waits for every call taken to end, then ends the lanes' turns and
  // joins every thread.
  void Stop();

 private:
  // Lock order: watchMutex_, then a Lane's mutex, then mutex_.
  struct Worker;
  struct Lane {
    std::mutex mutex;
    Worker* driver = nullptr;
    bool inCall = false;      // its driver is in a call
    unsigned long calls = 0;  // calls started on the lane, so that a long one is seen
    // Calls taken in the current turn, each with its place among the running reserved: only the
    // lane's driver touches them.
    std::deque<Call> taken;
  };

  void Drive(Worker& self, Lane& lane);
  void Serve(Worker& self);
  // Reserves a place among the calls running, if one is left.
  bool Reserve();
  // Gives a reserved place back: a stop waits for the last.
  void GiveBack();
  // Queues the call to wait for a place, if the queue has room.
  bool Enqueue(Call& call);
  Call NextWaiting();
  Call NextCall(Lane& lane);
  void RunCalls(Call next);
  void Watch();
  void WakeWatch();
  void Relieve(Lane& lane);

  const Settings settings_;
  const Turn turn_;
  const Wake wake_;
  std::vector<Lane> lanes_;

  // Places reserved among the calls running, taken ones and calls in turns among them: never more
  // than settings_.callThreads (Reserve). Counted without a lock, so that lanes do not queue for
  // one.
  std::atomic<std::size_t> running_{0};
  std::atomic<std::size_t> waitingCount_{0};  // waiting_.size(), read without the lock
  // Calls run within a turn: at most all lanes but one (StartInTurn), so that one always takes
  // fresh connections.
  std::atomic<unsigned> inTurn_{0};
  std::atomic<bool> refusing_{false};
  std::atomic<bool> turning_{true};

  std::mutex mutex_;
  std::condition_variable ended_;  // notified under mutex_ when a place is given back in a stop
  // Calls that wait for a place: never more than settings_.callQueue (Enqueue).
  std::deque<Call> waiting_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Worker*> spare_;

  // The watch wakes every relief time while calls run, and sleeps while none do.
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  std::atomic<bool> watching_{false};
  std::thread watch_;
};

}  // namespace webapihost
