#include "client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace mmservice {

namespace {

constexpr const char* kService = "org.freedesktop.ModemManager1";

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

// Why an opening failed on `whom`.
std::string Silent(const char* whom) {
  return std::string(whom) + " did not answer within " + std::to_string(kCallTimeoutMs) + " ms";
}

std::string Described(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace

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

  // The rest runs on the client thread.
  void Serve(const JobRef& job);
  void Execute(const JobRef& job);
  void RunParked();
  void RefuseParked(const Failure& why);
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

namespace {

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
  for (int i = 0; i < 100 && g_main_context_iteration(context_, FALSE); ++i) {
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

void Client::Open() {
  if (state_ == State::kOpening) {
    return;
  }
  state_ = State::kOpening;
  ++attempt_;
  gpointer attempt = GUINT_TO_POINTER(attempt_);
  SetAwaited("the system bus");
  GError* error = nullptr;
  // The system bus's address, or DBUS_SYSTEM_BUS_ADDRESS where it is set.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (address == nullptr) {
    Fail("no system bus: " + Described(error));
    g_error_free(error);
    return;
  }
  cache_.cancellable_ = g_cancellable_new();
  // A private connection, as GLib's shared one belongs to the main thread's context.
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, cache_.cancellable_, OnConnection, attempt);
  g_free(address);
  openTimer_ = g_timeout_source_new(kCallTimeoutMs);
  g_source_set_callback(openTimer_, OnOpenTimeout, attempt, nullptr);
  g_source_attach(openTimer_, context_);
}

void Client::OnConnection(GObject*, GAsyncResult* result, gpointer attempt) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
  Client& client = Instance();
  if (GPOINTER_TO_UINT(attempt) != client.attempt_ || client.state_ != State::kOpening) {
    if (connection != nullptr) {
      g_dbus_connection_close(connection, nullptr, nullptr, nullptr);
      g_object_unref(connection);
    }
  } else if (connection == nullptr) {
    client.Fail("cannot open the system bus: " + Described(error));
  } else {
    client.Opened(connection);
  }
  if (error != nullptr) {
    g_error_free(error);
  }
}

void Client::Opened(GDBusConnection* connection) {
  cache_.connection_ = connection;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  g_signal_connect(connection, "closed", G_CALLBACK(OnClosed), nullptr);
  // A ModemManager that owns its name but never answers (stopped, or its main loop stuck) would
  // hold the thread in the object manager's first read; asked for its objects without waiting
  // first, it holds no call but those waiting for this opening, and the open timer ends it.
  SetAwaited("ModemManager");
  g_dbus_connection_call(connection, kService, "/org/freedesktop/ModemManager1",
                         "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                         nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                         cache_.cancellable_, OnProbed, GUINT_TO_POINTER(attempt_));
}

void Client::SetAwaited(const char* whom) {
  const std::lock_guard<std::mutex> lock(mutex_);
  awaited_ = whom;
}

void Client::OnProbed(GObject* connection, GAsyncResult* result, gpointer attempt) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  Client& client = Instance();
  if (GPOINTER_TO_UINT(attempt) == client.attempt_ && client.state_ == State::kOpening) {
    // Any other answer will do, "not on the bus" too: the object manager follows the name.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
      client.Fail(Silent("ModemManager"));
    } else {
      client.Answered();
    }
  }
  if (error != nullptr) {
    g_error_free(error);
  }
}

void Client::Answered() {
  // Made here, not in a worker as its asynchronous form is, so that its signals come to this
  // thread's context. A caller whose bound passes while it waits cancels it.
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    opening_ = cache_.cancellable_;
  }
  GError* error = nullptr;
  MMManager* manager =
      mm_manager_new_sync(cache_.connection_, G_DBUS_OBJECT_MANAGER_CLIENT_FLAGS_DO_NOT_AUTO_START,
                          cache_.cancellable_, &error);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    opening_ = nullptr;
  }
  if (manager == nullptr) {
    Fail("cannot follow ModemManager's objects: " + Described(error));
    g_error_free(error);
  } else {
    Ready(manager);
  }
}

void Client::Ready(MMManager* manager) {
  cache_.manager_ = manager;
  // Object paths are numbered anew when a modem or the daemon comes back.
  for (const char* signal : {"object-added", "object-removed", "notify::name-owner"}) {
    g_signal_connect_swapped(manager, signal, G_CALLBACK(OnObjectsChanged), nullptr);
  }
  // A read that waits for a change runs again when ModemManager tells of one.
  g_signal_connect_swapped(manager, "interface-proxy-properties-changed",
                           G_CALLBACK(OnPropertiesChanged), nullptr);
  g_source_destroy(openTimer_);
  g_source_unref(openTimer_);
  openTimer_ = nullptr;
  state_ = State::kReady;
  failedBefore_ = false;
  cache_.FetchSims();
  std::vector<JobRef> waiting;
  waiting.swap(waiting_);
  for (const JobRef& job : waiting) {
    Execute(job);
  }
}

gboolean Client::OnOpenTimeout(gpointer attempt) {
  Client& client = Instance();
  if (GPOINTER_TO_UINT(attempt) == client.attempt_) {
    client.Fail(Silent(client.cache_.connection_ != nullptr ? "ModemManager" : "the system bus"));
  }
  return G_SOURCE_REMOVE;
}

void Client::OnClosed(GDBusConnection* connection, gboolean, GError* error, gpointer) {
  Client& client = Instance();
  if (connection == client.cache_.connection_) {
    client.failure_ = "the system bus closed the connection: " + Described(error);
    client.Close();
    client.state_ = State::kClosed;
    client.RefuseParked(Otherwise(client.failure_));
  }
}

void Client::OnObjectsChanged(gpointer) {
  Client& client = Instance();
  client.cache_.Forget();
  client.cache_.FetchSims();
  client.Wake();
}

void Client::OnPropertiesChanged(gpointer) { Instance().Wake(); }

void Client::Fail(const std::string& reason) {
  Close();
  state_ = State::kFailed;
  failedBefore_ = true;
  failure_ = reason;
  std::vector<JobRef> waiting;
  waiting.swap(waiting_);
  for (const JobRef& job : waiting) {
    job->Refuse(Otherwise(reason));
  }
  RefuseParked(Otherwise(reason));
}

void Client::Close() {
  // What is still on its way belongs to an attempt that is over.
  ++attempt_;
  if (openTimer_ != nullptr) {
    g_source_destroy(openTimer_);
    g_source_unref(openTimer_);
    openTimer_ = nullptr;
  }
  cache_.Forget();
  if (cache_.cancellable_ != nullptr) {
    g_cancellable_cancel(cache_.cancellable_);
    g_object_unref(cache_.cancellable_);
    cache_.cancellable_ = nullptr;
  }
  if (cache_.manager_ != nullptr) {
    for (gpointer handler : {reinterpret_cast<gpointer>(OnObjectsChanged),
                             reinterpret_cast<gpointer>(OnPropertiesChanged)}) {
      g_signal_handlers_disconnect_by_func(cache_.manager_, handler, nullptr);
    }
    g_object_unref(cache_.manager_);
    cache_.manager_ = nullptr;
  }
  if (cache_.connection_ != nullptr) {
    g_signal_handlers_disconnect_by_func(cache_.connection_, reinterpret_cast<gpointer>(OnClosed),
                                         nullptr);
    g_dbus_connection_close(cache_.connection_, nullptr, nullptr, nullptr);
    g_object_unref(cache_.connection_);
    cache_.connection_ = nullptr;
  }
}

GList* Cache::Objects() const {
  GList* objects = g_dbus_object_manager_get_objects(G_DBUS_OBJECT_MANAGER(manager_));
  return g_list_sort(objects, [](gconstpointer a, gconstpointer b) {
    return g_strcmp0(g_dbus_object_get_object_path(G_DBUS_OBJECT(a)),
                     g_dbus_object_get_object_path(G_DBUS_OBJECT(b)));
  });
}

ObjectRef<MMObject> Cache::Find(const std::string& id) const {
  ObjectRef<MMObject> found;
  if (id.empty()) {
    return found;
  }
  GList* objects = g_dbus_object_manager_get_objects(G_DBUS_OBJECT_MANAGER(manager_));
  for (GList* item = objects; item != nullptr && !found; item = item->next) {
    if (ModemId(MM_OBJECT(item->data)) == id) {
      found.reset(MM_OBJECT(g_object_ref(item->data)));
    }
  }
  g_list_free_full(objects, g_object_unref);
  return found;
}

MMSim* Cache::Sim(const std::string& path) {
  return MM_SIM(Fetched(MM_TYPE_SIM, "org.freedesktop.ModemManager1.Sim", path));
}

MMBearer* Cache::Bearer(const std::string& path) {
  return MM_BEARER(Fetched(MM_TYPE_BEARER, "org.freedesktop.ModemManager1.Bearer", path));
}

ObjectRef<GDBusConnection> Cache::Connection() const {
  return ObjectRef<GDBusConnection>(G_DBUS_CONNECTION(g_object_ref(connection_)));
}

namespace {

// A SIM or bearer proxy on its way, for the cache of `generation`.
struct Fetch {
  std::string path;
  unsigned generation;
  Cache* cache;
};

}  // namespace

GObject* Cache::Fetched(GType type, const char* interfaceName, const std::string& path) {
  const auto known = proxies_.find(path);
  if (known != proxies_.end()) {
    return known->second.get();
  }
  if (path.empty() || path == "/" || !fetching_.insert(path).second) {
    return nullptr;
  }
  // Its properties come with it, and its signals keep them current.
  g_async_initable_new_async(
      type, G_PRIORITY_DEFAULT, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(data));
        GObject* proxy = g_async_initable_new_finish(G_ASYNC_INITABLE(source), result, nullptr);
        Cache& cache = *fetch->cache;
        if (fetch->generation != cache.generation_) {
          if (proxy != nullptr) {
            g_object_unref(proxy);
          }
          return;
        }
        cache.fetching_.erase(fetch->path);
        if (proxy != nullptr) {
          g_signal_connect_swapped(proxy, "g-properties-changed",
                                   G_CALLBACK(Client::OnPropertiesChanged), nullptr);
          cache.proxies_[fetch->path].reset(proxy);
        }
        Client::Instance().Wake();
      },
      new Fetch{path, generation_, this}, "g-flags", G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, "g-name",
      kService, "g-connection", connection_, "g-object-path", path.c_str(), "g-interface-name",
      interfaceName, nullptr);
  return nullptr;
}

void Cache::FetchSims() {
  GList* objects = Objects();
  for (GList* item = objects; item != nullptr; item = item->next) {
    ObjectRef<MMModem> modem(mm_object_get_modem(MM_OBJECT(item->data)));
    const char* path = modem ? mm_modem_get_sim_path(modem.get()) : nullptr;
    if (path != nullptr) {
      Sim(path);
    }
  }
  g_list_free_full(objects, g_object_unref);
}

void Cache::Forget() {
  ++generation_;
  proxies_.clear();
  fetching_.clear();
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

std::string ModemId(MMObject* object) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const char* identifier = modem ? mm_modem_get_device_identifier(modem.get()) : nullptr;
  return identifier != nullptr ? identifier : "";
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(1, left));
}

}  // namespace mmservice
