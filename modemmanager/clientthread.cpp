#include "clientthread.h"

#include <algorithm>
#include <atomic>

namespace mmservice {

namespace {

// At the stop, the rounds of the main context that run what is left: the cancelled calls' answers
// and the jobs handed over before it take a few; the bound keeps a source that comes back each
// round from holding the process's exit.
constexpr int kStopRounds = 100;

// Stops the client thread, where one runs, as the process exits.
struct StopAtExit {
  StopAtExit() = default;
  StopAtExit(const StopAtExit&) = delete;
  StopAtExit& operator=(const StopAtExit&) = delete;
  ~StopAtExit() { Client::Instance().Stop(); }
} stopAtExit;

}  // namespace

Failure Client::Run(const Read& read, Clock::time_point deadline) {
  const JobRef job = std::make_shared<Job>(read);
  if (!Submit(job)) {
    return Otherwise("the library is stopping");
  }
  std::unique_lock<std::mutex> lock(job->mutex);
  job->changed.wait_until(lock, deadline, [&] { return job->state == Job::kFinished; });
  // A read that runs ends soon: it never blocks.
  job->changed.wait(lock, [&] { return job->state != Job::kRunning; });
  switch (job->state) {
    case Job::kQueued:
      job->state = Job::kAbandoned;
      lock.unlock();
      return Otherwise("no answer from " + CancelOpening() + " within the call's bound");
    case Job::kParked:
      job->state = Job::kAbandoned;
      return Otherwise("no answer from ModemManager within the call's bound");
    default:
      return job->failure;
  }
}

bool Client::Submit(const JobRef& job) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) {
    return false;
  }
  if (!started_) {
    started_ = true;
    thread_ = std::thread(&Client::Main, this);
  }
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        Instance().Serve(*static_cast<JobRef*>(data));
        return G_SOURCE_REMOVE;
      },
      new JobRef(job), [](gpointer data) { delete static_cast<JobRef*>(data); });
  return true;
}

std::string Client::CancelOpening() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (opening_ != nullptr) {
    g_cancellable_cancel(opening_);
  }
  return awaited_;
}

void Client::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    if (!started_) {
      return;
    }
    if (opening_ != nullptr) {
      g_cancellable_cancel(opening_);
    }
  }
  g_main_context_wakeup(context_);
  thread_.join();
}

void Client::Main() {
  g_main_context_push_thread_default(context_);
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) {
        break;
      }
    }
    g_main_context_iteration(context_, TRUE);
  }
  Fail("the library is stopping");
  // What the closing and the cancelling queued, and the jobs handed over before the stop.
  for (int round = 0; round < kStopRounds && g_main_context_iteration(context_, FALSE); ++round) {
  }
  g_main_context_pop_thread_default(context_);
}

void Client::Serve(const JobRef& job) {
  bool stopping = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping = stopping_;
  }
  if (stopping) {
    job->Refuse(Otherwise("the library is stopping"));
    return;
  }
  {
    // A caller that gave up opens nothing: it would only hold the thread up for the next one.
    const std::lock_guard<std::mutex> lock(job->mutex);
    if (job->state != Job::kQueued) {
      return;
    }
  }
  switch (state_) {
    case State::kReady:
      Execute(job);
      return;
    case State::kClosed:
    case State::kFailed:
      Open();
      break;
    case State::kOpening:
      break;
  }
  if (failedBefore_) {
    job->Refuse(Otherwise(failure_));
  } else {
    waiting_.push_back(job);
  }
}

void Client::Execute(const JobRef& job) {
  gchar* owner =
      g_dbus_object_manager_client_get_name_owner(G_DBUS_OBJECT_MANAGER_CLIENT(cache_.manager_));
  const bool running = owner != nullptr;
  g_free(owner);
  if (!running) {
    job->Refuse(NotRunning());
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(job->mutex);
    if (job->state != Job::kQueued && job->state != Job::kParked) {
      return;
    }
    job->state = Job::kRunning;
  }
  const bool done = job->read(cache_);
  {
    const std::lock_guard<std::mutex> lock(job->mutex);
    job->state = done ? Job::kFinished : Job::kParked;
    job->changed.notify_all();
  }
  if (!done) {
    // Those whose callers gave up meanwhile are dropped, however long ModemManager keeps still.
    parked_.erase(std::remove_if(parked_.begin(), parked_.end(),
                                 [](const JobRef& other) {
                                   const std::lock_guard<std::mutex> lock(other->mutex);
                                   return other->state == Job::kAbandoned;
                                 }),
                  parked_.end());
    parked_.push_back(job);
  }
}

void Client::Wake() {
  if (wakeQueued_ || parked_.empty()) {
    return;
  }
  wakeQueued_ = true;
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer) {
        Instance().RunParked();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  g_source_attach(idle, context_);
  g_source_unref(idle);
}

void Client::WakeSoon() {
  g_main_context_invoke(
      context_,
      [](gpointer) {
        Instance().Wake();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

void Client::RunParked() {
  wakeQueued_ = false;
  std::vector<JobRef> parked;
  parked.swap(parked_);
  for (const JobRef& job : parked) {
    if (state_ == State::kReady) {
      Execute(job);
    }
  }
}

void Client::RefuseParked(const Failure& why) {
  std::vector<JobRef> parked;
  parked.swap(parked_);
  for (const JobRef& job : parked) {
    job->Refuse(why);
  }
}

Failure OnClientThread(const Read& read, Clock::time_point deadline) {
  return Client::Instance().Run(read, deadline);
}

namespace {
std::atomic<unsigned> settlesPastTheirBound{0};
}  // namespace

void Settle(const Read& shows) {
  if (Client::Instance().Run(shows, After(kSettleTimeoutMs)).Failed()) {
    ++settlesPastTheirBound;
  }
}

unsigned SettlesPastTheirBound() { return settlesPastTheirBound; }

void WakeReads() { Client::Instance().WakeSoon(); }

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(1, left));
}

}  // namespace mmservice
