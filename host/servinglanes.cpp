#include "servinglanes.h"

#include <exception>
#include <utility>

namespace webapihost {

struct ServingLanes::Worker {
  std::condition_variable assigned;
  Lane* lane = nullptr;  // the lane it drives, under mutex_
  std::thread thread;
};

ServingLanes::ServingLanes(const Settings& settings, Turn turn)
    : settings_(settings), turn_(std::move(turn)), lanes_(settings.lanes) {}

ServingLanes::~ServingLanes() { Stop(); }

void ServingLanes::Start() {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Lane& lane : lanes_) {
    workers_.push_back(std::make_unique<Worker>());
    Worker& worker = *workers_.back();
    worker.lane = &lane;
    lane.driver = &worker;
    worker.thread = std::thread([this, &worker] { Serve(worker); });
  }
  watch_ = std::thread([this] { Watch(); });
}

bool ServingLanes::TryRun() {
  std::size_t started = started_.load();
  while (started < settings_.callThreads) {
    if (started_.compare_exchange_weak(started, started + 1)) {
      return true;
    }
  }
  return false;
}

bool ServingLanes::Take(unsigned lane, Call& call) {
  if (refusing_.load()) {
    return false;
  }
  if (started_.load() < settings_.callThreads) {
    lanes_[lane].taken.push_back(std::move(call));
    return true;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.size() >= settings_.callQueue) {
    return false;
  }
  // The lane looks for waiting calls after its turn: one that a call's end missed is not left.
  Lane& home = lanes_[lane];
  home.away.fetch_add(1);
  waiting_.push_back(Waiting{std::move(call), &home});
  waitingCount_.store(waiting_.size());
  return true;
}

bool ServingLanes::StartInTurn() {
  unsigned inTurn = inTurn_.load();
  do {
    if (inTurn + 1 >= settings_.lanes || refusing_.load()) {
      return false;
    }
  } while (!inTurn_.compare_exchange_weak(inTurn, inTurn + 1));
  if (TryRun()) {
    return true;
  }
  inTurn_.fetch_sub(1);
  return false;
}

void ServingLanes::EndInTurn() {
  inTurn_.fetch_sub(1);
  // A call that waits is started by the lane after its turn.
  started_.fetch_sub(1);
  if (refusing_.load()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.notify_all();
  }
}

void ServingLanes::Wait(Lane& lane, Call call) {
  lane.away.fetch_add(1);
  const std::lock_guard<std::mutex> lock(mutex_);
  waiting_.push_back(Waiting{std::move(call), &lane});
  waitingCount_.store(waiting_.size());
}

ServingLanes::Waiting ServingLanes::NextWaiting() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.empty()) {
    return Waiting{nullptr, nullptr};
  }
  Waiting next = std::move(waiting_.front());
  waiting_.pop_front();
  waitingCount_.store(waiting_.size());
  return next;
}

ServingLanes::Waiting ServingLanes::NextCall(Lane& lane) {
  while (!lane.taken.empty()) {
    Call call = std::move(lane.taken.front());
    lane.taken.pop_front();
    if (TryRun()) {
      return Waiting{std::move(call), nullptr};
    }
    // As many calls run as may: this one waits for one of them to end, like those past it.
    Wait(lane, std::move(call));
  }
  if (waitingCount_.load() != 0 && TryRun()) {
    Waiting next = NextWaiting();
    if (!next.call) {
      started_.fetch_sub(1);
    }
    return next;
  }
  return Waiting{nullptr, nullptr};
}

// Runs the call, counted as started, and then waiting ones while there are any.
void ServingLanes::RunCalls(Waiting next) {
  while (next.call) {
    next.call();
    // Released before its place is given: what it held is gone when the next call comes.
    next.call = nullptr;
    if (next.home != nullptr) {
      next.home->away.fetch_sub(1);
    }
    next.home = nullptr;
    if (waitingCount_.load() != 0) {
      next = NextWaiting();
      if (next.call) {
        continue;
      }
    }
    started_.fetch_sub(1);
    // A call that began to wait since the count was read may not have seen this place free.
    if (waitingCount_.load() != 0 && TryRun()) {
      next = NextWaiting();
      if (!next.call) {
        started_.fetch_sub(1);
      }
    }
  }
  if (refusing_.load()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.notify_all();
  }
}

void ServingLanes::Drive(Worker& self, Lane& lane) {
  const auto index = static_cast<unsigned>(&lane - lanes_.data());
  // A lane taken over may hold calls of its last turn: they run first.
  for (;;) {
    for (Waiting next = NextCall(lane); next.call; next = NextCall(lane)) {
      {
        const std::lock_guard<std::mutex> lock(lane.mutex);
        lane.inCall = true;
        ++lane.calls;
      }
      if (!watching_.load()) {
        WakeWatch();
      }
      RunCalls(std::move(next));
      const std::lock_guard<std::mutex> lock(lane.mutex);
      if (lane.driver != &self) {
        // Relieved while in the call: the lane is another thread's now.
        lane.away.fetch_sub(1);
        return;
      }
      lane.inCall = false;
    }
    if (!turning_.load()) {
      return;
    }
    // The lane's connections that a call on another thread resumes wait for its next turn.
    turn_(index, lane.away.load() == 0 ? settings_.longestTurn : settings_.relief);
  }
}

void ServingLanes::Serve(Worker& self) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    self.assigned.wait(lock, [this, &self] { return self.lane != nullptr || stopping_; });
    if (self.lane == nullptr) {
      return;
    }
    Lane& lane = *self.lane;
    lock.unlock();
    Drive(self, lane);
    lock.lock();
    self.lane = nullptr;
    spare_.push_back(&self);
  }
}

void ServingLanes::WakeWatch() {
  {
    const std::lock_guard<std::mutex> lock(watchMutex_);
    watching_.store(true);
  }
  watchWake_.notify_one();
}

void ServingLanes::Watch() {
  std::vector<unsigned long> seen(lanes_.size());
  std::unique_lock<std::mutex> lock(watchMutex_);
  for (;;) {
    watchWake_.wait(lock, [this] { return watching_.load() || !turning_.load(); });
    if (watchWake_.wait_for(lock, settings_.relief, [this] { return !turning_.load(); })) {
      return;
    }
    // Asleep after this scan unless calls have run since the last: a call that starts after it
    // wakes it, and while calls keep coming none has to.
    watching_.store(false);
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
      Lane& lane = lanes_[i];
      const std::lock_guard<std::mutex> laneLock(lane.mutex);
      if (lane.inCall || lane.calls != seen[i]) {
        watching_.store(true);
      }
      if (lane.inCall && lane.calls == seen[i]) {
        Relieve(lane);
      }
      seen[i] = lane.calls;
    }
  }
}

// Under the lane's lock, while its driver is in a call.
void ServingLanes::Relieve(Lane& lane) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) {
    return;
  }
  Worker* worker = nullptr;
  if (!spare_.empty()) {
    worker = spare_.back();
    spare_.pop_back();
  } else {
    try {
      workers_.push_back(std::make_unique<Worker>());
      worker = workers_.back().get();
      worker->thread = std::thread([this, worker] { Serve(*worker); });
    } catch (const std::exception&) {
      // No thread now (memory, a limit): the next scan tries again.
      if (worker != nullptr) {
        workers_.pop_back();
      }
      return;
    }
  }
  worker->lane = &lane;
  lane.driver = worker;
  lane.inCall = false;
  lane.away.fetch_add(1);
  worker->assigned.notify_one();
}

void ServingLanes::Stop() {
  refusing_.store(true);
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) {
    return;
  }
  stopped_ = true;
  ended_.wait(lock, [this] { return started_.load() == 0 && waiting_.empty(); });
  lock.unlock();
  turning_.store(false);
  { const std::lock_guard<std::mutex> watchLock(watchMutex_); }
  watchWake_.notify_all();
  if (watch_.joinable()) {
    watch_.join();
  }
  lock.lock();
  stopping_ = true;
  for (const auto& worker : workers_) {
    worker->assigned.notify_all();
  }
  lock.unlock();
  // No worker is added once the watch has ended.
  for (const auto& worker : workers_) {
    worker->thread.join();
  }
}

}  // namespace webapihost
