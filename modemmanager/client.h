// The process's one client of ModemManager: a thread of the library that owns one main context,
// one system-bus connection and one object manager, whose caches ModemManager's signals keep
// current. Calls from any thread hand their reads to it.
#pragma once

#include <chrono>
#include <functional>

#include "failure.h"
#include "objectcache.h"

namespace mmservice {

// How long one call may wait for ModemManager's answer, opening the bus included.
constexpr int kCallTimeoutMs = 10000;
// Connecting waits for the network's bearer setup, which takes longer than any other call.
constexpr int kConnectTimeoutMs = 60000;
// After a change, how long a call waits at most for ModemManager's properties to show it.
constexpr int kSettleTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

// A read on the client thread: true when it is done, false to be run again when ModemManager
// tells of a change (a SIM's properties still on their way, a change not shown yet).
using Read = std::function<bool(Cache&)>;

// Runs `read` on the client thread, and again after each change ModemManager tells of while it
// asks for it, until `deadline`. Answers no failure when it is done, else why not: ModemManager is
// not running, the bus cannot be reached, the deadline passed.
Failure OnClientThread(const Read& read, Clock::time_point deadline);

// Waits, at most kSettleTimeoutMs, until `shows` holds: ModemManager passes a change on a moment
// after it answered.
void Settle(const Read& shows);
// How many settles of the process ended without what they waited for, most at their bound: a call
// that waited for a change ModemManager never showed was that much late.
unsigned SettlesPastTheirBound();

// Runs the reads that wait for a change again soon, as though ModemManager told of one: for a
// waiting read whose own condition changed.
void WakeReads();

inline Clock::time_point After(int milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Milliseconds left until `deadline`, at least 1.
int MillisecondsLeft(Clock::time_point deadline);

}  // namespace mmservice
