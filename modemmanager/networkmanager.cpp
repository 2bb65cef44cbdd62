#include "networkmanager.h"

#include <thread>

#include "client.h"
#include "dbuscall.h"

namespace mmservice {

namespace {

constexpr char kRoot[] = "/org/freedesktop/NetworkManager";
constexpr char kManagerInterface[] = "org.freedesktop.NetworkManager";
constexpr char kDeviceInterface[] = "org.freedesktop.NetworkManager.Device";
constexpr char kActiveInterface[] = "org.freedesktop.NetworkManager.Connection.Active";
// NMActiveConnectionState: up, and from here on going or gone.
constexpr guint32 kActivated = 2;
constexpr guint32 kDeactivating = 3;
// NMDeviceState: the activation failed.
constexpr guint32 kDeviceFailed = 120;
// How often an activation's state is asked while it runs.
constexpr auto kPollEvery = std::chrono::milliseconds(50);
// A question that NetworkManager answers from its memory.
constexpr int kAskMs = 2000;

// The value of one property, for the caller to drop; null where it cannot be read.
GVariant* Property(GDBusConnection* connection, const std::string& path, const char* interfaceName,
                   const char* name) {
  CallAnswer answer;
  GVariant* reply =
      CallService(connection, kNetworkManager, path, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", interfaceName, name), kAskMs, &answer);
  if (reply == nullptr) {
    return nullptr;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// A text or object path property, empty where there is none.
std::string TextProperty(GDBusConnection* connection, const std::string& path,
                         const char* interfaceName, const char* name) {
  GVariant* value = Property(connection, path, interfaceName, name);
  std::string text;
  if (value != nullptr && (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                           g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))) {
    text = g_variant_get_string(value, nullptr);
  }
  if (value != nullptr) {
    g_variant_unref(value);
  }
  return text;
}

struct ReasonWord {
  guint32 reason;
  const char* word;
};

// NMDeviceStateReason's words for the reasons a modem's activation fails with most.
const ReasonWord kReasonWords[] = {
    {5, "ip-config-unavailable"}, {7, "no-secrets"},  {12, "ppp-start-failed"},
    {13, "ppp-disconnect"},       {14, "ppp-failed"},
};

std::string ReasonText(guint32 reason) {
  for (const ReasonWord& entry : kReasonWords) {
    if (entry.reason == reason) {
      return std::string(entry.word) + " (NMDeviceStateReason " + std::to_string(reason) + ")";
    }
  }
  return "NMDeviceStateReason " + std::to_string(reason);
}

// Hears the device's changes of state on the calling thread, which has no main loop of its own:
// the reason of a failure, which the device replaces by that of its return to "disconnected" at
// once, is told by its signal alone.
class DeviceFailure {
 public:
  DeviceFailure(GDBusConnection* connection, const std::string& device)
      : connection_(connection), context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
    subscription_ = g_dbus_connection_signal_subscribe(
        connection, kNetworkManager.busName, kDeviceInterface, "StateChanged", device.c_str(),
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnStateChanged, this, nullptr);
  }
  ~DeviceFailure() {
    g_dbus_connection_signal_unsubscribe(connection_, subscription_);
    Hear();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  DeviceFailure(const DeviceFailure&) = delete;
  DeviceFailure& operator=(const DeviceFailure&) = delete;

  // NMDeviceStateReason of the failure heard so far, 0 while none was.
  guint32 Reason() {
    Hear();
    return reason_;
  }

 private:
  void Hear() {
    while (g_main_context_iteration(context_, FALSE)) {
    }
  }
  static void OnStateChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar*, GVariant* parameters, gpointer self) {
    guint32 state = 0;
    guint32 before = 0;
    guint32 reason = 0;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uuu)"))) {
      g_variant_get(parameters, "(uuu)", &state, &before, &reason);
    }
    if (state == kDeviceFailed) {
      static_cast<DeviceFailure*>(self)->reason_ = reason;
    }
  }

  GDBusConnection* const connection_;
  GMainContext* const context_;
  guint subscription_ = 0;
  guint32 reason_ = 0;
};

// Empty where NetworkManager deactivated it, else why not.
std::string Deactivate(GDBusConnection* connection, const std::string& active) {
  CallAnswer answer;
  GVariant* reply =
      CallService(connection, kNetworkManager, kRoot, kManagerInterface, "DeactivateConnection",
                  g_variant_new("(o)", active.c_str()), kCallTimeoutMs, &answer);
  if (reply == nullptr) {
    return "NetworkManager did not deactivate the connection: " + answer.reason;
  }
  g_variant_unref(reply);
  return "";
}

struct Refusals {
  modemservice::AuthMethod auth;
  std::vector<const char*> refused;
};

// PPP's authentication: the profile's method alone.
const Refusals kRefusals[] = {
    {modemservice::AuthMethod::kNone, {}},
    {modemservice::AuthMethod::kPap,
     {"refuse-eap", "refuse-chap", "refuse-mschap", "refuse-mschapv2"}},
    {modemservice::AuthMethod::kChap,
     {"refuse-eap", "refuse-pap", "refuse-mschap", "refuse-mschapv2"}},
};

struct Families {
  modemservice::IpType type;
  const char* ipv4;
  const char* ipv6;
};

const Families kFamilies[] = {
    {modemservice::IpType::kIpv4, "auto", "disabled"},
    {modemservice::IpType::kIpv6, "disabled", "auto"},
    {modemservice::IpType::kIpv4v6, "auto", "auto"},
};

void AddSection(GVariantBuilder* settings, const char* name, GVariantBuilder* section) {
  g_variant_builder_add(settings, "{s@a{sv}}", name, g_variant_builder_end(section));
}

}  // namespace

std::string NetworkManagerDevice(GDBusConnection* connection, const std::string& modemPath) {
  CallAnswer answer;
  // Not on the bus: answered at once by the bus.
  GVariant* reply = CallService(connection, kNetworkManager, kRoot, kManagerInterface, "GetDevices",
                                nullptr, kAskMs, &answer);
  if (reply == nullptr) {
    return "";
  }
  GVariantIter* devices = nullptr;
  g_variant_get(reply, "(ao)", &devices);
  std::string found;
  const gchar* path = nullptr;
  while (found.empty() && g_variant_iter_next(devices, "&o", &path)) {
    if (TextProperty(connection, path, kDeviceInterface, "Udi") != modemPath) {
      continue;
    }
    GVariant* managed = Property(connection, path, kDeviceInterface, "Managed");
    if (managed != nullptr && g_variant_is_of_type(managed, G_VARIANT_TYPE_BOOLEAN) &&
        g_variant_get_boolean(managed) != FALSE) {
      found = path;
    }
    if (managed != nullptr) {
      g_variant_unref(managed);
    }
  }
  g_variant_iter_free(devices);
  g_variant_unref(reply);
  return found;
}

GVariant* NetworkManagerSettings(const std::string& id, const modemservice::Profile& profile) {
  GVariantBuilder settings;
  g_variant_builder_init(&settings, G_VARIANT_TYPE("a{sa{sv}}"));
  GVariantBuilder section;
  g_variant_builder_init(&section, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&section, "{sv}", "id", g_variant_new_string(("usbmodem " + id).c_str()));
  g_variant_builder_add(&section, "{sv}", "type", g_variant_new_string("gsm"));
  g_variant_builder_add(&section, "{sv}", "autoconnect", g_variant_new_boolean(FALSE));
  AddSection(&settings, "connection", &section);

  g_variant_builder_init(&section, G_VARIANT_TYPE_VARDICT);
  if (!profile.apn.empty()) {
    g_variant_builder_add(&section, "{sv}", "apn", g_variant_new_string(profile.apn.c_str()));
  }
  if (!profile.username.empty()) {
    g_variant_builder_add(&section, "{sv}", "username",
                          g_variant_new_string(profile.username.c_str()));
    g_variant_builder_add(&section, "{sv}", "password",
                          g_variant_new_string(profile.password.c_str()));
  }
  g_variant_builder_add(&section, "{sv}", "home-only", g_variant_new_boolean(!profile.roaming));
  if (profile.mtu > 0) {
    g_variant_builder_add(&section, "{sv}", "mtu",
                          g_variant_new_uint32(static_cast<guint32>(profile.mtu)));
  }
  AddSection(&settings, "gsm", &section);

  g_variant_builder_init(&section, G_VARIANT_TYPE_VARDICT);
  for (const Refusals& refusals : kRefusals) {
    if (refusals.auth == profile.auth) {
      for (const char* refused : refusals.refused) {
        g_variant_builder_add(&section, "{sv}", refused, g_variant_new_boolean(TRUE));
      }
    }
  }
  AddSection(&settings, "ppp", &section);

  const Families* families = &kFamilies[2];
  for (const Families& entry : kFamilies) {
    if (entry.type == profile.ipType) {
      families = &entry;
    }
  }
  for (const auto& [name, method] : {std::pair{"ipv4", families->ipv4}, {"ipv6", families->ipv6}}) {
    g_variant_builder_init(&section, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&section, "{sv}", "method", g_variant_new_string(method));
    AddSection(&settings, name, &section);
  }
  return g_variant_builder_end(&settings);
}

std::string ConnectThroughNetworkManager(GDBusConnection* connection, const std::string& device,
                                         const std::string& id,
                                         const modemservice::Profile& profile,
                                         std::chrono::steady_clock::time_point deadline) {
  DeviceFailure failure(connection, device);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // In NetworkManager's memory only, and gone once it deactivates: the profile stays this
  // library's.
  g_variant_builder_add(&options, "{sv}", "persist", g_variant_new_string("volatile"));
  CallAnswer answer;
  GVariant* reply = CallService(
      connection, kNetworkManager, kRoot, kManagerInterface, "AddAndActivateConnection2",
      g_variant_new("(@a{sa{sv}}oo@a{sv})", NetworkManagerSettings(id, profile), device.c_str(),
                    "/", g_variant_builder_end(&options)),
      MillisecondsLeft(deadline), &answer);
  if (reply == nullptr) {
    return "NetworkManager did not activate a connection: " + answer.reason;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(o&o@a{sv})", nullptr, &path, nullptr);
  const std::string active = path;
  g_variant_unref(reply);
  while (Clock::now() < deadline) {
    GVariant* value = Property(connection, active, kActiveInterface, "State");
    const guint32 state = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)
                              ? g_variant_get_uint32(value)
                              : kDeactivating;
    if (value != nullptr) {
      g_variant_unref(value);
    }
    if (state == kActivated) {
      return "";
    }
    if (state >= kDeactivating) {
      return "NetworkManager gave the connection up: " + ReasonText(failure.Reason());
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  Deactivate(connection, active);
  return "NetworkManager did not bring the connection up within the connect's bound";
}

std::string DisconnectThroughNetworkManager(GDBusConnection* connection,
                                            const std::string& device) {
  const std::string active = TextProperty(connection, device, kDeviceInterface, "ActiveConnection");
  if (active.empty() || active == "/") {
    return "NetworkManager has no active connection on the modem";
  }
  return Deactivate(connection, active);
}

}  // namespace mmservice
