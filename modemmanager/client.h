// The process's one client of ModemManager: a thread of the library that owns one main context,
// one system-bus connection and one object manager, whose caches ModemManager's signals keep
// current. Calls from any thread hand their reads to it.
#pragma once

#include <libmm-glib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "failure.h"

namespace mmservice {

// A GObject reference that is dropped with its owner.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

// How long one call may wait for ModemManager's answer, opening the bus included.
constexpr int kCallTimeoutMs = 10000;
// Connecting waits for the network's bearer setup, which takes longer than any other call.
constexpr int kConnectTimeoutMs = 60000;
// After a change, how long a call waits at most for ModemManager's properties to show it.
constexpr int kSettleTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

// What the client thread's caches offer to a read, on that thread only.
class Cache {
 public:
  // The managed objects, in the order of their object paths; the caller frees the list.
  GList* Objects() const;
  // The modem of `id`, or null.
  ObjectRef<MMObject> Find(const std::string& id) const;
  // The SIM or bearer at `path` with its properties, or null while they are being fetched; the
  // object lives as long as the read.
  MMSim* Sim(const std::string& path);
  MMBearer* Bearer(const std::string& path);
  // The connection, for calls made from any thread; the caller drops its reference.
  ObjectRef<GDBusConnection> Connection() const;

 private:
  friend class Client;
  GObject* Fetched(GType type, const char* interfaceName, const std::string& path);
  // Starts fetching every modem's SIM, so that the first read of one finds it.
  void FetchSims();
  void Forget();

  GDBusConnection* connection_ = nullptr;
  MMManager* manager_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::map<std::string, ObjectRef<GObject>> proxies_;
  std::set<std::string> fetching_;
  unsigned generation_ = 0;
};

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

// A modem's id: ModemManager's device identifier, which is the same for the same device across
// a re-plug and a daemon restart.
std::string ModemId(MMObject* object);

inline Clock::time_point After(int milliseconds) {
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Milliseconds left until `deadline`, at least 1.
int MillisecondsLeft(Clock::time_point deadline);

}  // namespace mmservice
