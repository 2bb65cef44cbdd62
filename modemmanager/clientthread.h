// The client thread within the library: the jobs that calls hand to it, and its opening of the
// bus and of ModemManager's objects. The rest of the library goes by client.h.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client.h"

namespace mmservice {

// One read handed to the client thread, and its answer.
struct Job {
  explicit Job(const Read& r) : read(r) {}
  const Read& read;  // the caller's, used only while the caller waits
  std::mutex mutex;
  std::condition_variable changed;
  // Parked: run, not done yet, and waiting for ModemManager to tell of a change.
  enum { kQueued, kRunning, kParked, kFinished, kAbandoned } state = kQueued;
  Failure failure;

  // Answers a job that is not running.
  void Refuse(const Failure& why) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (state == kQueued || state == kParked) {
      failure = why;
      state = kFinished;
      changed.notify_all();
    }
  }
};
using JobRef = std::shared_ptr<Job>;

class Client {
 public:
  // Never freed: a host's thread may still call while the process exits.
  static Client& Instance() {
    static auto* client = new Client;
    return *client;
  }

  Failure Run(const Read& read, Clock::time_point deadline);
  void Stop();

  // On the client thread: runs the parked jobs again, soon and once for any number of changes
  // told meanwhile.
  void Wake();
  // From any thread.
  void WakeSoon();
  static void OnPropertiesChanged(gpointer client);

 private:
  enum class State { kClosed, kOpening, kReady, kFailed };

  Client() : context_(g_main_context_new()) {}
  bool Submit(const JobRef& job);
  // Answers whom the opening waits for.
  std::string CancelOpening();
  void Main();

  // The rest runs on the client thread: the jobs,
  void Serve(const JobRef& job);
  void Execute(const JobRef& job);
  void RunParked();
  void RefuseParked(const Failure& why);
  // and the opening.
  void Open();
  void Opened(GDBusConnection* connection);
  void Answered();
  void SetAwaited(const char* whom);
  void Ready(MMManager* manager);
  void Fail(const std::string& reason);
  void Close();
  static void OnConnection(GObject* source, GAsyncResult* result, gpointer attempt);
  static void OnProbed(GObject* connection, GAsyncResult* result, gpointer attempt);
  static gboolean OnOpenTimeout(gpointer attempt);
  static void OnClosed(GDBusConnection* connection, gboolean, GError* error, gpointer);
  static void OnObjectsChanged(gpointer client);

  GMainContext* const context_;
  std::mutex mutex_;
  bool started_ = false;
  bool stopping_ = false;
  std::thread thread_;
  // The cancellable of an opening that blocks the thread, for a caller to cancel.
  GCancellable* opening_ = nullptr;
  // Whom an opening waits for, named to a caller that gives up.
  const char* awaited_ = "the system bus";

  State state_ = State::kClosed;
  // A failed opening makes calls fail at once until one succeeds.
  bool failedBefore_ = false;
  std::string failure_;
  unsigned attempt_ = 0;
  GSource* openTimer_ = nullptr;
  std::vector<JobRef> waiting_;
  std::vector<JobRef> parked_;
  bool wakeQueued_ = false;
  Cache cache_;
};

}  // namespace mmservice
