// The modem service library's functions on ModemManager, through the process's one client.
#include <json/json.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "client.h"
#include "failurelog.h"
#include "methodcall.h"
#include "modemtexts.h"
#include "profilestore.h"
#include "simoperations.h"
#include "taluwireless/usbmodem_ui.h"

namespace taluwireless {
namespace usbmodem_ui {

namespace {

using mmservice::Cache;
using mmservice::Clock;
using mmservice::ObjectRef;

constexpr const char* kSimpleInterface = "org.freedesktop.ModemManager1.Modem.Simple";
constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";

// The store is made on the first call, once even when several threads come at the same time, and
// shared from then on.
mmservice::ProfileStore& Profiles() {
  static mmservice::ProfileStore store(mmservice::ProfileStore::DefaultPath());
  return store;
}

template <typename Setting>
struct Choice {
  Setting setting;
  unsigned value;
};

const Choice<modemservice::AuthMethod> kAuthMethods[] = {
    {modemservice::AuthMethod::kNone, MM_BEARER_ALLOWED_AUTH_NONE},
    {modemservice::AuthMethod::kPap, MM_BEARER_ALLOWED_AUTH_PAP},
    {modemservice::AuthMethod::kChap, MM_BEARER_ALLOWED_AUTH_CHAP}};
const Choice<modemservice::IpType> kIpTypes[] = {
    {modemservice::IpType::kIpv4, MM_BEARER_IP_FAMILY_IPV4},
    {modemservice::IpType::kIpv6, MM_BEARER_IP_FAMILY_IPV6},
    {modemservice::IpType::kIpv4v6, MM_BEARER_IP_FAMILY_IPV4V6}};

template <typename Setting, size_t N>
unsigned Chosen(const Choice<Setting> (&choices)[N], Setting setting) {
  for (const Choice<Setting>& choice : choices) {
    if (setting == choice.setting) {
      return choice.value;
    }
  }
  return choices[0].value;
}

// Simple.Connect's properties; an empty APN is left to ModemManager.
GVariant* ConnectProperties(const modemservice::Profile& profile) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (!profile.apn.empty()) {
    g_variant_builder_add(&builder, "{sv}", "apn", g_variant_new_string(profile.apn.c_str()));
  }
  if (!profile.username.empty()) {
    g_variant_builder_add(&builder, "{sv}", "user", g_variant_new_string(profile.username.c_str()));
    g_variant_builder_add(&builder, "{sv}", "password",
                          g_variant_new_string(profile.password.c_str()));
  }
  g_variant_builder_add(&builder, "{sv}", "allowed-auth",
                        g_variant_new_uint32(Chosen(kAuthMethods, profile.auth)));
  g_variant_builder_add(&builder, "{sv}", "ip-type",
                        g_variant_new_uint32(Chosen(kIpTypes, profile.ipType)));
  g_variant_builder_add(&builder, "{sv}", "allow-roaming", g_variant_new_boolean(profile.roaming));
  return g_variant_new("(a{sv})", &builder);
}

// The modem's state, object path and the connection, read on the client thread.
struct ModemView {
  bool found = false;
  MMModemState state = MM_MODEM_STATE_UNKNOWN;
  std::string path;
  ObjectRef<GDBusConnection> connection;
};

ModemView Viewed(Cache& cache, const std::string& id) {
  ModemView view;
  ObjectRef<MMObject> object = cache.Find(id);
  if (object) {
    ObjectRef<MMModem> modem(mm_object_get_modem(object.get()));
    view.found = true;
    view.state = mm_modem_get_state(modem.get());
    view.path = g_dbus_object_get_object_path(G_DBUS_OBJECT(object.get()));
    view.connection = cache.Connection();
  }
  return view;
}

// Runs `read` with the modem of `id`; logs for `function` and answers false where it cannot.
template <typename ReadModem>
bool WithModem(const char* function, const std::string& id, ReadModem read,
               Clock::time_point deadline = mmservice::After(mmservice::kCallTimeoutMs)) {
  bool found = false;
  std::string why = mmservice::OnClientThread(
      [&](Cache& cache) {
        ObjectRef<MMObject> object = cache.Find(id);
        found = static_cast<bool>(object);
        return !found || read(cache, object.get());
      },
      deadline);
  if (why.empty() && !found) {
    why = mmservice::kNoSuchModem;
  }
  if (!why.empty()) {
    mmservice::LogFailure(function, id, why);
  }
  return why.empty();
}

ModemView View(const char* function, const std::string& id) {
  ModemView view;
  WithModem(function, id, [&](Cache& cache, MMObject*) {
    view = Viewed(cache, id);
    return true;
  });
  return view;
}

// Waits, within its bound, until the modem's state is one that `shows` looks for.
template <typename Shows>
void SettleState(const std::string& id, Shows shows) {
  mmservice::Settle([&](Cache& cache) { return shows(Viewed(cache, id).state); });
}

// The modem's bearers, each connected or not; false while one's properties are on their way.
bool ReadBearers(Cache& cache, const std::string& id,
                 std::vector<std::pair<std::string, bool>>* bearers) {
  bearers->clear();
  ObjectRef<MMObject> object = cache.Find(id);
  ObjectRef<MMModem> modem(object ? mm_object_get_modem(object.get()) : nullptr);
  const gchar* const* paths = modem ? mm_modem_get_bearer_paths(modem.get()) : nullptr;
  for (size_t i = 0; paths != nullptr && paths[i] != nullptr; ++i) {
    MMBearer* bearer = cache.Bearer(paths[i]);
    if (bearer == nullptr) {
      return false;
    }
    bearers->emplace_back(paths[i], mm_bearer_get_connected(bearer) != FALSE);
  }
  return true;
}

// Deletes the modem's bearers that are not connected: ModemManager keeps each one, so that every
// connect with another APN and every failed connect would leave one more behind.
void DeleteDisconnectedBearers(const std::string& id, const ModemView& view) {
  std::vector<std::pair<std::string, bool>> bearers;
  if (!mmservice::OnClientThread([&](Cache& cache) { return ReadBearers(cache, id, &bearers); },
                                 mmservice::After(mmservice::kCallTimeoutMs))
           .empty()) {
    return;
  }
  for (const auto& [path, connected] : bearers) {
    if (!connected) {
      mmservice::CallModemManager(view.connection.get(), view.path, kModemInterface, "DeleteBearer",
                                  g_variant_new("(o)", path.c_str()), mmservice::kCallTimeoutMs);
    }
  }
}

// A SIM function's status, with the failure's line.
int Logged(const char* function, const std::string& id, const mmservice::SimOutcome& outcome,
           const std::vector<std::string>& secrets) {
  if (outcome.status != mmservice::kSimDone && outcome.status != mmservice::kSimUnchanged) {
    mmservice::LogFailure(function, id, outcome.reason, secrets);
  }
  return outcome.status;
}

}  // namespace

int GetUSBModemList(std::vector<std::string>& ids) {
  std::vector<std::string> found;
  const std::string why = mmservice::OnClientThread(
      [&](Cache& cache) {
        found.clear();
        GList* objects = cache.Objects();
        for (GList* item = objects; item != nullptr; item = item->next) {
          const std::string id = mmservice::ModemId(MM_OBJECT(item->data));
          if (!id.empty()) {
            found.push_back(id);
          }
        }
        g_list_free_full(objects, g_object_unref);
        return true;
      },
      mmservice::After(mmservice::kCallTimeoutMs));
  if (!why.empty()) {
    mmservice::LogFailure("GetUSBModemList", "", why);
    return -1;
  }
  ids = found;
  return static_cast<int>(ids.size());
}

std::string GetUSBModem(const std::string& id) {
  const modemservice::Profile profile = Profiles().Load(id);
  std::string text;
  WithModem("GetUSBModem", id, [&](Cache& cache, MMObject* object) {
    ObjectRef<MMModem> modem(mm_object_get_modem(object));
    mmservice::BearerConnection connected;
    if (mm_modem_get_state(modem.get()) == MM_MODEM_STATE_CONNECTED) {
      const gchar* const* paths = mm_modem_get_bearer_paths(modem.get());
      for (size_t i = 0; paths != nullptr && paths[i] != nullptr && !connected.connected; ++i) {
        MMBearer* bearer = cache.Bearer(paths[i]);
        if (bearer == nullptr) {
          return false;
        }
        connected = mmservice::ConnectionOf(bearer);
      }
    }
    text = mmservice::ModemDataText(object, profile, connected);
    return true;
  });
  return text;
}

std::string GetSimInfo(const std::string& id) {
  std::string text;
  bool withoutSim = false;
  WithModem("GetSimInfo", id, [&](Cache& cache, MMObject* object) {
    ObjectRef<MMModem> modem(mm_object_get_modem(object));
    const char* path = mm_modem_get_sim_path(modem.get());
    withoutSim = path == nullptr || g_strcmp0(path, "/") == 0;
    if (withoutSim) {
      return true;
    }
    MMSim* sim = cache.Sim(path);
    if (sim != nullptr) {
      text = mmservice::SimDataText(object, sim);
    }
    return sim != nullptr;
  });
  if (withoutSim) {
    mmservice::LogFailure("GetSimInfo", id, "the modem has no SIM");
  }
  return text;
}

std::string GetProfile(const std::string& id) {
  if (!WithModem("GetProfile", id, [](Cache&, MMObject*) { return true; })) {
    return "";
  }
  return modemservice::CompactText(modemservice::ProfileSettings(Profiles().Load(id), true));
}

int SetProfile(const std::string& id, const std::string& profileText) {
  Json::Value settings;
  if (!modemservice::ParseProfileText(profileText, &settings)) {
    mmservice::LogFailure("SetProfile", id, "the profile is not a JSON object");
    return 0;
  }
  // A refused setting is said here; the store says why its file cannot be kept.
  modemservice::Profile checked;
  std::string refused;
  if (!modemservice::ApplyProfileSettings(settings, &checked, &refused)) {
    const Json::Value password = settings.get("password", "");
    mmservice::LogFailure("SetProfile", id, refused,
                          {password.isString() ? password.asString() : ""});
    return 0;
  }
  if (!WithModem("SetProfile", id, [](Cache&, MMObject*) { return true; })) {
    return 0;
  }
  return Profiles().Store(id, settings) ? 1 : 0;
}

int Connect(const std::string& id) {
  const ModemView view = View("Connect", id);
  if (!view.found) {
    return 0;
  }
  if (view.state == MM_MODEM_STATE_CONNECTED) {
    return 1;
  }
  // From a disabled modem too: ModemManager enables and registers it on the way.
  const modemservice::Profile profile = Profiles().Load(id);
  const mmservice::CallAnswer answer =
      mmservice::CallModemManager(view.connection.get(), view.path, kSimpleInterface, "Connect",
                                  ConnectProperties(profile), mmservice::kConnectTimeoutMs);
  if (!answer.ok) {
    mmservice::LogFailure("Connect", id, answer.reason, {profile.password});
    DeleteDisconnectedBearers(id, view);
    return 0;
  }
  SettleState(id, [](MMModemState state) { return state == MM_MODEM_STATE_CONNECTED; });
  return 1;
}

int Disconnect(const std::string& id) {
  const ModemView view = View("Disconnect", id);
  if (!view.found) {
    return 0;
  }
  if (view.state < MM_MODEM_STATE_DISCONNECTING) {
    mmservice::LogFailure("Disconnect", id, "the modem is not connected");
    return 0;
  }
  // No bearer named: every bearer of the modem.
  const mmservice::CallAnswer answer =
      mmservice::CallModemManager(view.connection.get(), view.path, kSimpleInterface, "Disconnect",
                                  g_variant_new("(o)", "/"), mmservice::kCallTimeoutMs);
  if (!answer.ok) {
    mmservice::LogFailure("Disconnect", id, answer.reason);
    return 0;
  }
  // Until its bearers show it too, so that each of them is deleted.
  std::vector<std::pair<std::string, bool>> bearers;
  mmservice::Settle([&](Cache& cache) {
    return Viewed(cache, id).state < MM_MODEM_STATE_DISCONNECTING &&
           ReadBearers(cache, id, &bearers) &&
           std::none_of(bearers.begin(), bearers.end(), [](const auto& b) { return b.second; });
  });
  DeleteDisconnectedBearers(id, view);
  return 1;
}

int UnlockSIM(const std::string& id, const std::string& pin) {
  return Logged("UnlockSIM", id, mmservice::UnlockWithPin(id, pin), {pin});
}

int SetPIN(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable) {
  return Logged("SetPIN", id, mmservice::ChangePinSettings(id, currentPin, newPin, enable),
                {currentPin, newPin});
}

int UnlockPIN(const std::string& id, const std::string& puk, const std::string& newPin) {
  return Logged("UnlockPIN", id, mmservice::UnlockWithPuk(id, puk, newPin), {puk, newPin});
}

}  // namespace usbmodem_ui
}  // namespace taluwireless
