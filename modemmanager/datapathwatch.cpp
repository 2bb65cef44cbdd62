#include "datapathwatch.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "datapathlink.h"
#include "failurelog.h"
#include "modemview.h"

namespace mmservice {

namespace {

// How long one read waits for a change before it is asked anew.
constexpr int kWatchRoundMs = 5000;
// After a failure (ModemManager not running, no bus), how long until the next round.
constexpr auto kRetryAfter = std::chrono::seconds(1);

class Watch {
 public:
  Watch() = default;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    WakeReads();
    if (thread_.joinable()) {
      thread_.join();
    }
  }

  void Add(const std::string& id) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (!watched_.insert(id).second) {
        return;
      }
      if (!thread_.joinable()) {
        thread_ = std::thread(&Watch::Main, this);
      }
    }
    changed_.notify_all();
    WakeReads();
  }

  void Remove(const std::string& id) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      watched_.erase(id);
    }
    WakeReads();
  }

 private:
  void Main() {
    for (;;) {
      std::set<std::string> watched;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !watched_.empty(); });
        if (stopping_) {
          return;
        }
        watched = watched_;
      }
      std::vector<std::string> dropped;
      const auto deadline = After(kWatchRoundMs);
      const Failure failure = OnClientThread(
          [&](Cache& cache) {
            dropped.clear();
            for (const std::string& id : watched) {
              const ModemView view = Viewed(cache, id);
              if (!view.found || view.state != MM_MODEM_STATE_CONNECTED) {
                dropped.push_back(id);
              }
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            return stopping_ || !dropped.empty() || watched != watched_;
          },
          deadline);
      if (failure.Failed() && Clock::now() < deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kRetryAfter, [&] { return stopping_; });
        continue;
      }
      for (const std::string& id : dropped) {
        TakeDown(id);
      }
    }
  }

  // Unless a disconnect took it down meanwhile.
  void TakeDown(const std::string& id) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (watched_.erase(id) == 0) {
        return;
      }
    }
    const std::shared_ptr<const DataPath> dataPath = TheDataPath();
    if (!dataPath) {
      return;
    }
    const datapath::Outcome outcome = dataPath->down(id);
    LogFailure("Connect", id,
               outcome.ok() ? "the bearer is gone, so its data path was taken down"
                            : "the bearer is gone, but its data path could not be taken down: " +
                                  outcome.failure);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> watched_;
  bool stopping_ = false;
  std::thread thread_;
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

}  // namespace

void WatchDataPath(const std::string& id) { TheWatch().Add(id); }

void UnwatchDataPath(const std::string& id) { TheWatch().Remove(id); }

}  // namespace mmservice
