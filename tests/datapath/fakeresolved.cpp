#include "fakeresolved.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace datapathtest {
namespace {

constexpr const char* kInterface =
    "<node><interface name='org.freedesktop.resolve1.Manager'>"
    "<method name='SetLinkDNS'><arg type='i' direction='in'/>"
    "<arg type='a(iay)' direction='in'/></method>"
    "<method name='RevertLink'><arg type='i' direction='in'/></method>"
    "</interface></node>";

void Called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  std::ostringstream call;
  call << method;
  gint32 ifindex = 0;
  if (g_strcmp0(method, "SetLinkDNS") == 0) {
    GVariantIter* servers = nullptr;
    g_variant_get(parameters, "(ia(iay))", &ifindex, &servers);
    call << " " << ifindex;
    gint32 family = 0;
    GVariant* bytes = nullptr;
    while (g_variant_iter_next(servers, "(i@ay)", &family, &bytes)) {
      gsize length = 0;
      const void* data = g_variant_get_fixed_array(bytes, &length, 1);
      char text[INET6_ADDRSTRLEN] = {};
      inet_ntop(family, data, text, sizeof text);
      call << " " << text;
      g_variant_unref(bytes);
    }
    g_variant_iter_free(servers);
  } else {
    g_variant_get(parameters, "(i)", &ifindex);
    call << " " << ifindex;
  }
  static_cast<FakeResolved*>(self)->Record(call.str());
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace

std::string FakeResolved::Start() {
  FILE* started = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
  if (started == nullptr) {
    return "dbus-daemon cannot start (package dbus)";
  }
  char line[512] = {};
  if (std::fgets(line, sizeof line, started) != nullptr) {
    address_ = line;
    address_.erase(address_.find_last_not_of('\n') + 1);
  }
  if (std::fgets(line, sizeof line, started) != nullptr) {
    daemon_ = static_cast<pid_t>(std::atoi(line));
  }
  pclose(started);
  if (address_.empty() || daemon_ <= 0) {
    return "dbus-daemon did not start (package dbus)";
  }
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  bus_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  const GDBusInterfaceVTable table = {Called, nullptr, nullptr, {}};
  const bool registered =
      bus_ != nullptr &&
      g_dbus_connection_register_object(bus_, "/org/freedesktop/resolve1", node->interfaces[0],
                                        &table, this, nullptr, nullptr) != 0;
  g_dbus_node_info_unref(node);
  GVariant* owned =
      registered ? g_dbus_connection_call_sync(
                       bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus", "RequestName",
                       g_variant_new("(su)", "org.freedesktop.resolve1", 4U /* do not queue */),
                       G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr)
                 : nullptr;
  g_main_context_pop_thread_default(context);
  loop_ = g_main_loop_new(context, FALSE);
  g_main_context_unref(context);
  if (owned == nullptr) {
    return "the fake resolved's name cannot be owned";
  }
  g_variant_unref(owned);
  thread_ = std::thread([loop = loop_] {
    g_main_context_push_thread_default(g_main_loop_get_context(loop));
    g_main_loop_run(loop);
    g_main_context_pop_thread_default(g_main_loop_get_context(loop));
  });
  return "";
}

FakeResolved::~FakeResolved() {
  if (thread_.joinable()) {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  if (bus_ != nullptr) {
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  if (loop_ != nullptr) {
    g_main_loop_unref(loop_);
  }
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
  }
}

std::vector<std::string> FakeResolved::Calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

void FakeResolved::Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(call);
}

}  // namespace datapathtest
