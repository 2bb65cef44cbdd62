#include "servinglanes.h"

#include <exception>
#include <utility>

namespace webapihost {

struct ServingLanes::Worker {
  std::condition_variable assigned;
  Lane* lane = nullptr;  // the lane it drives, under mutex_
  std::thread thread;
};

ServingLanes::ServingLanes(const Settings& settings, Turn turn, Wake wake)
    : settings_(settings), turn_(std::move(turn)), wake_(std::move(wake)), lanes_(settings.lanes) {}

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

bool ServingLanes::Reserve() {
  std::size_t running = running_.load();
  while (running < settings_.callThreads) {
    if (running_.compare_exchange_weak(running, running + 1)) {
      return true;
    }
  }
  return false;
}

void ServingLanes::GiveBack() {
  running_.fetch_sub(1);
  if (refusing_.load()) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_.notify_all();
  }
}

bool ServingLanes::Take(unsigned lane, Call& call) {
  if (refusing_.load()) {
    return false;
  }
  if (Reserve()) {
    lanes_[lane].taken.push_back(std::move(call));
    return true;
  }
  // The lane looks for waiting calls after its turn: one that a call's end missed is not left.
  return Enqueue(call);
}

bool ServingLanes::StartInTurn() {
  unsigned inTurn = inTurn_.load();
  do {
    if (inTurn + 1 >= settings_.lanes || refusing_.load()) {
      return false;
    }
  } while (!inTurn_.compare_exchange_weak(inTurn, inTurn + 1));
  if (Reserve()) {
    return true;
  }
  inTurn_.fetch_sub(1);
  return false;
}

void ServingLanes::EndInTurn() {
  inTurn_.fetch_sub(1);
  // A call that waits is started by the lane after its turn.
  GiveBack();
}

bool ServingLanes::Enqueue(Call& call) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.size() >= settings_.callQueue) {
    return false;
  }
  waiting_.push_back(std::move(call));
  waitingCount_.store(waiting_.size());
  return true;
}

ServingLanes::Call ServingLanes::NextWaiting() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (waiting_.empty()) {
    return nullptr;
  }
  Call next = std::move(waiting_.front());
  waiting_.pop_front();
  waitingCount_.store(waiting_.size());
  return next;
}

ServingLanes::Call ServingLanes::NextCall(Lane& lane) {
  if (!lane.taken.empty()) {
    // Its place was reserved when it was taken.
    Call call = std::move(lane.taken.front());
    lane.taken.pop_front();
    return call;
  }
  if (waitingCount_.load() != 0 && Reserve()) {
    Call next = NextWaiting();
    if (!next) {
      GiveBack();
    }
    return next;
  }
  return nullptr;
}

// Runs the call, its place reserved, and then waiting ones in that place while there are any.
void ServingLanes::RunCalls(Call next) {
  while (next) {
    next();
    // Released before its place is given: what it held is gone when the next call comes.
    next = nullptr;
    if (waitingCount_.load() != 0) {
      next = NextWaiting();
      if (next) {
        continue;
      }
    }
    GiveBack();
    // A call that began to wait since the count was read may not have seen this place free.
    if (waitingCount_.load() != 0 && Reserve()) {
      next = NextWaiting();
      if (!next) {
        GiveBack();
      }
    }
  }
}

void ServingLanes::Drive(Worker& self, Lane& lane) {
  const auto index = static_cast<unsigned>(&lane - lanes_.data());
  // A lane taken over may hold calls of its last turn: they run first.
  for (;;) {
    for (Call next = NextCall(lane); next; next = NextCall(lane)) {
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
        return;
      }
      lane.inCall = false;
    }
    if (!turning_.load()) {
      return;
    }
    turn_(index, kUntilWoken);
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
  worker->assigned.notify_one();
}

void ServingLanes::Stop() {
  refusing_.store(true);
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopped_) {
    return;
  }
  stopped_ = true;
  ended_.wait(lock, [this] { return running_.load() == 0 && waiting_.empty(); });
  lock.unlock();
  turning_.store(false);
  for (unsigned lane = 0; lane < lanes_.size(); ++lane) {
    wake_(lane);
  }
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
