/*
 * Makes one simulated operation stop midway. The first wait for heldId_ announces itself through
 * holding_ and sleeps until Release; used_ stays set, so later waits return at once.
 */
#include "gate.h"

modemsim::Simulator::Wait Gate::Wait() {
  return [this](const std::string& id, std::chrono::milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (id != heldId_ || used_) {
      return;
    }
    used_ = holding_ = true;
    changed_.notify_all();
    // The predicate also covers a Release that came earlier: the wait then ends immediately.
    changed_.wait(lock, [this] { return released_; });
    holding_ = false;
  };
}

void Gate::AwaitHeld() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return holding_; });
}

void Gate::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  released_ = true;
  changed_.notify_all();
}
