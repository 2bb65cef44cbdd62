// One call's connection to ModemManager: its own main context and bus connection, both gone
// when the call returns, so that nothing of GLib's outlives a call or is shared between threads.
#pragma once

#include <libmm-glib.h>

#include <memory>
#include <string>
#include <vector>

namespace mmservice {

// A GObject reference that is dropped with its owner.
struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectRef = std::unique_ptr<T, ObjectUnref>;

// How long one D-Bus call to ModemManager may take.
constexpr int kCallTimeoutMs = 10000;
// Connecting waits for the network's bearer setup, which takes longer than any other call.
constexpr int kConnectTimeoutMs = 60000;

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // ModemManager owns its name on the bus.
  bool Running() const { return running_; }
  // The ids of the modems ModemManager manages, in the order of its object paths.
  std::vector<std::string> Ids() const;
  // The modem of `id`, or null.
  ObjectRef<MMObject> Find(const std::string& id) const;

 private:
  GMainContext* context_;
  GDBusConnection* connection_ = nullptr;
  MMManager* manager_ = nullptr;
  bool running_ = false;
};

// A modem's id: ModemManager's device identifier, which is the same for the same device across
// a re-plug and a daemon restart.
std::string ModemId(MMObject* object);

// Gives `proxy` the bounded timeout for its calls.
template <typename T>
T* Bounded(T* proxy, int timeoutMs = kCallTimeoutMs) {
  if (proxy != nullptr) {
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(proxy), timeoutMs);
  }
  return proxy;
}

}  // namespace mmservice
