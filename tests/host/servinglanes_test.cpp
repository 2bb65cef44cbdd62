// The serving lanes: a lane's calls run on its own thread, a call that blocks leaves the lane to
// another thread, calls past the calls at once wait, calls past the queue are refused, and a stop
// runs every call taken.
#include "servinglanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using webapihost::ServingLanes;

// Generous for a loaded machine: only a lane that is never turned again waits it out.
constexpr std::chrono::seconds kLongWait(20);

// Calls that block until opened.
class Gate {
 public:
  ServingLanes::Call Blocked(std::atomic<int>& ran) {
    return [this, &ran] {
      std::unique_lock<std::mutex> lock(mutex_);
      ++entered_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      ++ran;
    };
  }
  bool WaitForEntered(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kLongWait, [this, count] { return entered_ >= count; });
  }
  int Entered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entered_;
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

// Opens the gate when it goes, before the lanes made before it stop: a test that fails ends.
class OpenAtEnd {
 public:
  explicit OpenAtEnd(Gate& gate) : gate_(gate) {}
  ~OpenAtEnd() { gate_.Open(); }
  OpenAtEnd(const OpenAtEnd&) = delete;
  OpenAtEnd& operator=(const OpenAtEnd&) = delete;

 private:
  Gate& gate_;
};

// Serving lanes whose turns take the calls offered to them, as a lane's connections bring calls.
class OfferedLanes {
 public:
  OfferedLanes(unsigned lanes, unsigned callThreads, unsigned callQueue)
      : inboxes_(lanes),
        woken_(lanes, false),
        lanes_(
            ServingLanes::Settings{lanes, callThreads, callQueue, std::chrono::milliseconds(5)},
            [this](unsigned lane, std::chrono::milliseconds longest) { Turn(lane, longest); },
            [this](unsigned lane) { Wake(lane); }) {
    lanes_.Start();
  }

  // Whether the lane's next turn took the call; nothing when no turn came.
  std::optional<bool> Offer(unsigned lane, ServingLanes::Call call) {
    std::vector<ServingLanes::Call> calls;
    calls.push_back(std::move(call));
    return OfferInOneTurn(lane, std::move(calls)).front();
  }

  // Whether one turn of the lane took each of the calls.
  std::vector<std::optional<bool>> OfferInOneTurn(unsigned lane,
                                                  std::vector<ServingLanes::Call> calls) {
    std::vector<Offered> offered;
    offered.reserve(calls.size());
    for (ServingLanes::Call& call : calls) {
      offered.push_back(Offered{std::move(call), std::nullopt});
    }
    std::unique_lock<std::mutex> lock(mutex_);
    std::deque<Offered*>& inbox = inboxes_[lane];
    for (Offered& one : offered) {
      inbox.push_back(&one);
    }
    changed_.notify_all();
    const Offered& last = offered.back();
    if (!changed_.wait_for(lock, kLongWait, [&last] { return last.taken.has_value(); })) {
      for (Offered& one : offered) {
        const auto found = std::find(inbox.begin(), inbox.end(), &one);
        if (found != inbox.end()) {
          inbox.erase(found);
        }
      }
    }
    std::vector<std::optional<bool>> taken;
    taken.reserve(offered.size());
    for (const Offered& one : offered) {
      taken.push_back(one.taken);
    }
    return taken;
  }

  ServingLanes& Serving() { return lanes_; }

 private:
  struct Offered {
    ServingLanes::Call call;
    std::optional<bool> taken;
  };

  // Asleep until a call is offered or the lanes wake it, as a lane's sockets do.
  void Turn(unsigned lane, std::chrono::milliseconds longest) {
    std::unique_lock<std::mutex> lock(mutex_);
    std::deque<Offered*>& inbox = inboxes_[lane];
    const auto woken = [this, lane, &inbox] { return !inbox.empty() || woken_[lane]; };
    if (longest == ServingLanes::kUntilWoken) {
      changed_.wait(lock, woken);
    } else {
      changed_.wait_for(lock, longest, woken);
    }
    woken_[lane] = false;
    for (; !inbox.empty(); inbox.pop_front()) {
      Offered& offered = *inbox.front();
      offered.taken = lanes_.Take(lane, offered.call);
    }
    changed_.notify_all();
  }

  void Wake(unsigned lane) {
    const std::lock_guard<std::mutex> lock(mutex_);
    woken_[lane] = true;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::deque<Offered*>> inboxes_;
  std::vector<bool> woken_;
  // Last, so that its threads end before what their turns reach.
  ServingLanes lanes_;
};

struct CapCase {
  const char* name;
  unsigned lanes;
  unsigned callThreads;
  unsigned callQueue;
  bool inOneTurn;  // every call offered to one turn of lane 0, the one past the queue too
};

TEST(ServingLanes, QueuesPastItsCallsRefusesPastItsQueueAndRunsEveryCallTaken) {
  const CapCase cases[] = {
      {"one lane: each blocked call leaves the lane to the next", 1, 2, 3, false},
      {"calls at once over the lanes", 2, 4, 2, false},
      {"fewer calls at once than lanes", 3, 1, 1, false},
      {"no queue, several calls taken in one turn", 1, 1, 0, true},
      {"several calls taken in one turn, past the calls at once and the queue", 2, 2, 1, true},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    std::atomic<int> ran{0};
    const int taken = static_cast<int>(c.callThreads + c.callQueue);
    {
      OfferedLanes lanes(c.lanes, c.callThreads, c.callQueue);
      const OpenAtEnd open(gate);
      if (c.inOneTurn) {
        std::vector<ServingLanes::Call> calls;
        for (int i = 0; i <= taken; ++i) {
          calls.push_back(gate.Blocked(ran));
        }
        const std::vector<std::optional<bool>> took = lanes.OfferInOneTurn(0, std::move(calls));
        std::vector<std::optional<bool>> expected(took.size(), true);
        expected.back() = false;
        EXPECT_EQ(took, expected);
        ASSERT_TRUE(gate.WaitForEntered(static_cast<int>(c.callThreads)));
      } else {
        for (unsigned i = 0; i < c.callThreads; ++i) {
          ASSERT_EQ(lanes.Offer(i % c.lanes, gate.Blocked(ran)), true) << "started " << i;
          ASSERT_TRUE(gate.WaitForEntered(static_cast<int>(i) + 1)) << "started " << i;
        }
        for (unsigned i = 0; i < c.callQueue; ++i) {
          EXPECT_EQ(lanes.Offer(i % c.lanes, gate.Blocked(ran)), true) << "queued " << i;
        }
        EXPECT_EQ(lanes.Offer(0, gate.Blocked(ran)), false);
      }
      EXPECT_EQ(gate.Entered(), static_cast<int>(c.callThreads)) << "a queued call started";
      gate.Open();
      lanes.Serving().Stop();
      EXPECT_EQ(ran, taken);
      ServingLanes::Call late = gate.Blocked(ran);
      EXPECT_FALSE(lanes.Serving().Take(0, late));
      EXPECT_TRUE(late) << "a refused call stays with its caller";
    }
    EXPECT_EQ(ran, taken);
  }
}

TEST(ServingLanes, ACallThatBlocksLeavesItsLaneToItsOtherCalls) {
  Gate gate;
  std::atomic<int> ran{0};
  OfferedLanes lanes(1, 4, 0);
  const OpenAtEnd open(gate);
  ASSERT_EQ(lanes.Offer(0, gate.Blocked(ran)), true);
  ASSERT_TRUE(gate.WaitForEntered(1));
  // The lane's only thread is in the blocked call: another turns the lane and runs these.
  for (int i = 0; i < 20; ++i) {
    std::atomic<bool> done{false};
    ASSERT_EQ(lanes.Offer(0, [&done] { done = true; }), true) << i;
    const auto ends = std::chrono::steady_clock::now() + kLongWait;
    while (!done && std::chrono::steady_clock::now() < ends) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(done) << i;
  }
  EXPECT_EQ(ran, 0);
  gate.Open();
  lanes.Serving().Stop();
  EXPECT_EQ(ran, 1);
}

TEST(ServingLanes, AStopRefusesNewCallsAndWaitsForTheCallsTaken) {
  Gate gate;
  std::atomic<int> ran{0};
  // Room for more calls than the test makes: a refusal is the stop's.
  OfferedLanes lanes(2, 8, 0);
  const OpenAtEnd open(gate);
  ASSERT_EQ(lanes.Offer(0, gate.Blocked(ran)), true);
  ASSERT_EQ(lanes.Offer(1, gate.Blocked(ran)), true);
  ASSERT_TRUE(gate.WaitForEntered(2));
  std::atomic<bool> stopped{false};
  std::thread stop([&lanes, &stopped] {
    lanes.Serving().Stop();
    stopped = true;
  });
  // Refused once the stop has begun, while the lanes still turn.
  std::optional<bool> late;
  const auto ends = std::chrono::steady_clock::now() + kLongWait;
  do {
    late = lanes.Offer(1, [] {});
  } while (late == true && std::chrono::steady_clock::now() < ends);
  EXPECT_EQ(late, false);
  EXPECT_FALSE(stopped);
  gate.Open();
  stop.join();
  EXPECT_EQ(ran, 2);
}

TEST(ServingLanes, CallsWithinTurnsLeaveOneLaneAndCountAmongTheCallsAtOnce) {
  struct Case {
    unsigned lanes;
    unsigned callThreads;
    unsigned started;
  };
  const Case cases[] = {{1, 4, 0}, {3, 4, 2}, {3, 1, 1}, {4, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lanes << " lanes, " << c.callThreads << " at once");
    ServingLanes lanes(
        ServingLanes::Settings{c.lanes, c.callThreads, 0, std::chrono::milliseconds(5)},
        [](unsigned, std::chrono::milliseconds) {}, [](unsigned) {});
    unsigned started = 0;
    while (started <= c.lanes && lanes.StartInTurn()) {
      ++started;
    }
    EXPECT_EQ(started, c.started);
    if (started != 0) {
      if (started == c.callThreads) {
        ServingLanes::Call call = [] {};
        EXPECT_FALSE(lanes.Take(0, call)) << "a call taken past the calls at once";
      }
      lanes.EndInTurn();
      EXPECT_TRUE(lanes.StartInTurn()) << "the place of a call that ended";
    }
    for (; started != 0; --started) {
      lanes.EndInTurn();
    }
  }
}

TEST(ServingLanes, APlaceFreedByACallThatEndedTakesTheNext) {
  OfferedLanes lanes(2, 1, 0);
  std::atomic<int> ran{0};
  for (int i = 0; i < 50; ++i) {
    std::optional<bool> taken;
    do {
      taken = lanes.Offer(static_cast<unsigned>(i) % 2, [&ran] { ++ran; });
    } while (taken == false);
    ASSERT_TRUE(taken) << i;
  }
  lanes.Serving().Stop();
  EXPECT_EQ(ran, 50);
}

}  // namespace
