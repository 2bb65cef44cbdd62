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
  // One turn of a lane's own work: waits at most the time given for its events and handles
  // them; the calls it takes run on the same thread after it.
  using Turn = std::function<void(unsigned lane, std::chrono::milliseconds longest)>;

  struct Settings {
    unsigned lanes;
    unsigned callThreads;  // calls at once, each on a thread of its own once it blocks
    unsigned callQueue;    // calls that may wait for one of them
    // How long a call runs before another thread takes over its lane, and how long a lane waits
    // for events while a call of its own runs on another thread (the lane learns of its end only
    // by turning).
    std::chrono::milliseconds relief;
    // How long a lane waits for events otherwise: how long a stop waits for it.
    std::chrono::milliseconds longestTurn;
  };

  ServingLanes(const Settings& settings, Turn turn);
  // Stops, as Stop does.
  ~ServingLanes();
  ServingLanes(const ServingLanes&) = delete;
  ServingLanes& operator=(const ServingLanes&) = delete;

  // Starts a thread on each lane.
  void Start();

  // From a turn of the lane: takes the call, which runs after the turn, or once a call ends when
  // as many run as may; false, the call left with the caller, when as many wait too, or once
  // Stop has begun.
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
  struct Worker;
  struct Lane {
    std::mutex mutex;
    Worker* driver = nullptr;
    bool inCall = false;      // its driver is in a call
    unsigned long calls = 0;  // calls started on the lane, so that a long one is seen
    // Calls taken in the current turn: only the lane's driver touches them.
    std::deque<Call> taken;
    // Its calls that run or wait on another thread.
    std::atomic<unsigned> away{0};
  };
  struct Waiting {
    Call call;
    Lane* home;  // whose call it is, where it ran elsewhere
  };

  void Drive(Worker& self, Lane& lane);
  void Serve(Worker& self);
  bool TryRun();
  void Wait(Lane& lane, Call call);
  Waiting NextWaiting();
  Waiting NextCall(Lane& lane);
  void RunCalls(Waiting next);
  void Watch();
  void WakeWatch();
  void Relieve(Lane& lane);

  const Settings settings_;
  const Turn turn_;
  std::vector<Lane> lanes_;

  // Calls started and not ended: counted without a lock, so that lanes do not queue for one.
  std::atomic<std::size_t> started_{0};
  std::atomic<std::size_t> waitingCount_{0};
  std::atomic<unsigned> inTurn_{0};  // calls run within a turn
  std::atomic<bool> refusing_{false};
  std::atomic<bool> turning_{true};

  std::mutex mutex_;
  std::condition_variable ended_;
  std::deque<Waiting> waiting_;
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
