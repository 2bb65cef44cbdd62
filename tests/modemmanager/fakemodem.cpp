#include "fakemodem.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <json/json.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "taluwireless/usbmodem_ui.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it to programs

namespace {

// Whether the line the fake modem prints once its socket listens comes within `seconds`.
bool SaysListening(int fd, int seconds) {
  std::string said;
  pollfd ready{fd, POLLIN, 0};
  char byte = 0;
  // Reads byte by byte so as to stop at the newline. The time limit applies to each wait for a
  // byte, not to the whole line; end of file, when the child has exited, also ends the loop.
  while (said.find('\n') == std::string::npos && ::poll(&ready, 1, seconds * 1000) == 1 &&
         ::read(fd, &byte, 1) == 1) {
    said += byte;
  }
  return said == "listening\n";
}

// Parse errors are not reported: if nothing could be read the value stays null, and its "imei"
// matches no modem.
Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream input(text);
  Json::parseFromStream(builder, input, &value, &errors);
  return value;
}

}  // namespace

bool Eventually(const std::function<bool()>& condition, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is asked before the clock is looked at, so it is tried at least once however
  // short the time.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Every fake modem on a port of its own, as a modem plugged in again comes on another.
std::string NextPort() {
  // The process id keeps test processes apart and the counter keeps modems within one apart:
  // process 1234 gets names ending in 1234-0, then 1234-1.
  static std::atomic<int> plugged{0};
  return "abstract:talu-mmtest-" + std::to_string(::getpid()) + "-" + std::to_string(plugged++);
}

FakeModem::FakeModem(const FakeModemSettings& settings)
    : port_(NextPort()), imei_(settings.imei), log_(directory_.File("commands.log")) {
  std::vector<std::string> arguments = {FAKE_AT_MODEM, port_, "--imei", imei_, "--log", log_};
  if (settings.locked) {
    arguments.emplace_back("--locked");
  }
  arguments.insert(arguments.end(), settings.options.begin(), settings.options.end());
  for (const auto& [option, value] :
       {std::pair{"--iccid", settings.iccid}, std::pair{"--imsi", settings.imsi}}) {
    if (!value.empty()) {
      arguments.insert(arguments.end(), {option, value});
    }
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) {
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  const bool listening = pid_ > 0 && SaysListening(output[0], 30);
  ::close(output[0]);
  if (listening && Register()) {
    Eventually([&] { return !(id_ = FindId()).empty(); });
  }
}

FakeModem::~FakeModem() {
  // The check matters: kill with -1 would signal every process it may. Waiting afterwards leaves
  // no zombie.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool FakeModem::Register() const {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (bus == nullptr) {
    return false;
  }
  // The profile is named after the port without its prefix, so each modem has a profile of its
  // own.
  const std::string name = port_.substr(std::string("abstract:").size());
  const gchar* ports[] = {port_.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
      "org.freedesktop.ModemManager1.Test", "SetProfile",
      g_variant_new("(ss^as)", name.c_str(), "generic", ports), nullptr, G_DBUS_CALL_FLAGS_NONE,
      30000, nullptr, nullptr);
  if (reply != nullptr) {
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return reply != nullptr;
}

std::string FakeModem::FindId() const {
  std::vector<std::string> ids;
  taluwireless::usbmodem_ui::GetUSBModemList(ids);
  for (const std::string& id : ids) {
    // The daemon may still list modems of other tests, so the IMEI decides which id is ours.
    if (Parsed(taluwireless::usbmodem_ui::GetUSBModem(id))["imei"] == imei_) {
      return id;
    }
  }
  return "";
}

std::vector<std::string> FakeModem::Bearers() const {
  std::vector<std::string> paths;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (bus == nullptr) {
    return paths;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
      "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
      G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) {
    return paths;
  }
  GVariant* objects = g_variant_get_child_value(reply, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, objects);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  while (g_variant_iter_loop(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    GVariant* modem = g_variant_lookup_value(interfaces, "org.freedesktop.ModemManager1.Modem",
                                             G_VARIANT_TYPE("a{sv}"));
    if (modem == nullptr) {
      continue;
    }
    const gchar* identifier = nullptr;
    const gchar** bearers = nullptr;
    if (g_variant_lookup(modem, "DeviceIdentifier", "&s", &identifier) && identifier == id_ &&
        g_variant_lookup(modem, "Bearers", "^a&o", &bearers)) {
      for (size_t i = 0; bearers[i] != nullptr; ++i) {
        paths.emplace_back(bearers[i]);
      }
      g_free(bearers);
    }
    g_variant_unref(modem);
  }
  g_variant_unref(objects);
  g_variant_unref(reply);
  return paths;
}

std::string FakeModem::BearerSetting(const std::string& path, const char* name) const {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (bus == nullptr) {
    return "";
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.ModemManager1", path.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.ModemManager1.Bearer", "Properties"),
      G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) {
    return "";
  }
  GVariant* settings = nullptr;
  g_variant_get(reply, "(v)", &settings);
  GVariant* value = g_variant_lookup_value(settings, name, nullptr);
  std::string text;
  if (value != nullptr) {
    gchar* printed = g_variant_print(value, FALSE);
    text = printed;
    g_free(printed);
    g_variant_unref(value);
  }
  g_variant_unref(settings);
  g_variant_unref(reply);
  return text;
}
