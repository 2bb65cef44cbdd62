#include "fakemodem.h"

#include <gio/gio.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "taluwireless/usbmodem_ui.h"

extern char** environ;

namespace {

bool Listening(const std::string& port) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name: a leading zero byte, then the whole port text.
  port.copy(address.sun_path + 1, sizeof(address.sun_path) - 2);
  const socklen_t length =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + port.size());
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
  ::close(fd);
  return connected;
}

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
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

FakeModem::FakeModem(const FakeModemSettings& settings)
    : port_("abstract:talu-mmtest-" + std::to_string(::getpid()) + "-" + settings.imei),
      imei_(settings.imei),
      log_(directory_.File("commands.log")) {
  std::vector<std::string> arguments = {FAKE_AT_MODEM, port_, "--imei", imei_, "--log", log_};
  if (settings.locked) {
    arguments.push_back("--locked");
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    return;
  }
  if (Eventually([&] { return Listening(port_); }, 10) && Register()) {
    Eventually([&] { return !(id_ = FindId()).empty(); });
  }
}

FakeModem::~FakeModem() {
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
  const std::string name = port_.substr(std::string("abstract:").size());
  const gchar* ports[] = {port_.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.ModemManager1", "/org/freedesktop/ModemManager1",
      "org.freedesktop.ModemManager1.Test", "SetProfile",
      g_variant_new("(ss^as)", name.c_str(), "generic", ports), nullptr, G_DBUS_CALL_FLAGS_NONE,
      10000, nullptr, nullptr);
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
    if (Parsed(taluwireless::usbmodem_ui::GetUSBModem(id))["imei"] == imei_) {
      return id;
    }
  }
  return "";
}
