#include "clientthread.h"
#include "dbuscall.h"

namespace mmservice {

namespace {

// Why an opening failed on `whom`.
std::string Silent(const char* whom) {
  return std::string(whom) + " did not answer within " + std::to_string(kCallTimeoutMs) + " ms";
}

std::string Described(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace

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
  g_dbus_connection_call(connection, kModemManager.busName, "/org/freedesktop/ModemManager1",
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

}  // namespace mmservice
