#include "dns.h"

#include "process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <memory>

namespace datapath {
namespace {

constexpr const char* kResolved = "org.freedesktop.resolve1";
constexpr const char* kResolvconfRecord = ".usbmodem";
constexpr int kBusTimeoutMs = 3000;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// A connection of its own to the system bus, or none where resolved is not on it.
std::unique_ptr<GDBusConnection, ObjectUnref> ResolvedBus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) {
    return nullptr;
  }
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr));
  g_free(address);
  if (!bus) {
    return nullptr;
  }
  GVariant* owned = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", kResolved), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr);
  if (owned == nullptr) {
    return nullptr;
  }
  gboolean running = FALSE;
  g_variant_get(owned, "(b)", &running);
  g_variant_unref(owned);
  return running ? std::move(bus) : nullptr;
}

// "" where resolved took the call, else its error.
std::string CallResolved(GDBusConnection* bus, const char* method, GVariant* parameters) {
  GError* raw = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(
      bus, kResolved, "/org/freedesktop/resolve1", "org.freedesktop.resolve1.Manager", method,
      parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &raw);
  if (answer == nullptr) {
    std::unique_ptr<GError, ErrorFree> error(raw);
    return error->message;
  }
  g_variant_unref(answer);
  return "";
}

GVariant* Servers(const std::vector<std::string>& servers) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iay)"));
  for (const std::string& server : servers) {
    unsigned char bytes[16];
    const int family = server.find(':') == std::string::npos ? AF_INET : AF_INET6;
    if (inet_pton(family, server.c_str(), bytes) != 1) {
      continue;
    }
    g_variant_builder_add(
        &builder, "(i@ay)", family,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes, family == AF_INET ? 4 : 16, 1));
  }
  return g_variant_builder_end(&builder);
}

// resolvconf with its fixed arguments and the servers on its stdin; true where it took them.
bool RunResolvconf(const std::string& tool, const std::vector<std::string>& arguments,
                   const std::string& input) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    return false;
  }
  Launch launch;
  launch.argv = {tool};
  launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
  launch.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  launch.stdinFd = pipeFds[0];
  const pid_t pid = Start(launch);
  close(pipeFds[0]);
  const bool written =
      write(pipeFds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(pipeFds[1]);
  int status = 0;
  if (pid == 0) {
    return false;
  }
  if (!WaitEnd(pid, std::chrono::steady_clock::now() + std::chrono::seconds(5), &status)) {
    Stop(pid, StartTime(pid));
    return false;
  }
  return written && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string SetLinkDns(int ifindex, const std::string& interface,
                       const std::vector<std::string>& servers, const Settings& settings) {
  if (servers.empty()) {
    return "";
  }
  if (auto bus = ResolvedBus()) {
    const std::string failure = CallResolved(
        bus.get(), "SetLinkDNS", g_variant_new("(i@a(iay))", ifindex, Servers(servers)));
    if (failure.empty()) {
      return "resolved";
    }
    settings.log("data path: systemd-resolved did not take the DNS servers of " + interface + ": " +
                 failure);
    return "";
  }
  if (const std::string tool = FindTool("resolvconf", settings.toolPath); !tool.empty()) {
    std::string input;
    for (const std::string& server : servers) {
      input += "nameserver " + server + "\n";
    }
    if (RunResolvconf(tool, {"-a", interface + kResolvconfRecord}, input)) {
      return "resolvconf";
    }
    settings.log("data path: resolvconf did not take the DNS servers of " + interface);
    return "";
  }
  settings.log("data path: the DNS servers of " + interface +
               " are not set: neither systemd-resolved runs nor resolvconf is installed");
  return "";
}

void RevertLinkDns(const std::string& way, int ifindex, const std::string& interface,
                   const Settings& settings) {
  if (way == "resolved") {
    if (auto bus = ResolvedBus()) {
      CallResolved(bus.get(), "RevertLink", g_variant_new("(i)", ifindex));
    }
  } else if (way == "resolvconf") {
    if (const std::string tool = FindTool("resolvconf", settings.toolPath); !tool.empty()) {
      RunResolvconf(tool, {"-d", interface + kResolvconfRecord}, "");
    }
  }
}

}  // namespace datapath
