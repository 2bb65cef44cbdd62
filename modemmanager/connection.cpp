#include "connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "bearerconfig.h"
#include "datapathlink.h"
#include "datapathwatch.h"
#include "dbuscall.h"
#include "failurelog.h"
#include "modemview.h"
#include "networkmanager.h"
#include "profileoperations.h"

namespace mmservice {

namespace {

constexpr const char* kSimpleInterface = "org.freedesktop.ModemManager1.Modem.Simple";

template <typename Setting>
struct Choice {
  Setting setting;
  unsigned value;
};

const Choice<modemservice::AuthMethod> kAuthMethods[] = {
    {modemservice::AuthMethod::kNone, MM_BEARER_ALLOWED_AUTH_NONE},
    {modemservice::AuthMethod::kPap, MM_BEARER_ALLOWED_AUTH_PAP},
    {modemservice::AuthMethod::kChap, MM_BEARER_ALLOWED_AUTH_CHAP}};
const Choice<modemservice::AuthMethod> kDataPathAuths[] = {
    {modemservice::AuthMethod::kNone, static_cast<unsigned>(datapath::Auth::kNone)},
    {modemservice::AuthMethod::kPap, static_cast<unsigned>(datapath::Auth::kPap)},
    {modemservice::AuthMethod::kChap, static_cast<unsigned>(datapath::Auth::kChap)}};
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

// A failed call's answer, with its line.
int Failed(const char* function, const std::string& id, const std::string& reason) {
  LogFailure(function, id, reason);
  return 0;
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

// A modem's bearers by their paths, each connected or not.
using Bearers = std::vector<std::pair<std::string, bool>>;

// The modem's bearers; false while one's properties are on their way.
bool ReadBearers(Cache& cache, const std::string& id, Bearers* bearers) {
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

// Deletes those of `bearers` that are not connected: ModemManager keeps each one, so that every
// connect with another APN and every failed connect would leave one more behind.
void DeleteUnconnected(const ModemView& view, const Bearers& bearers) {
  for (const auto& [path, connected] : bearers) {
    if (!connected) {
      CallModemManager(view.connection.get(), view.path, kModemInterface, "DeleteBearer",
                       g_variant_new("(o)", path.c_str()), kCallTimeoutMs);
    }
  }
}

// Deletes the modem's bearers that are not connected, as they are now.
void DeleteDisconnectedBearers(const std::string& id, const ModemView& view) {
  Bearers bearers;
  if (OnClientThread([&](Cache& cache) { return ReadBearers(cache, id, &bearers); },
                     After(kCallTimeoutMs))
          .Failed()) {
    return;
  }
  DeleteUnconnected(view, bearers);
}

// Waits until the modem and its bearers show that they are disconnected, so that each of them is
// deleted.
void DeleteBearersOnceDisconnected(const std::string& id, const ModemView& view) {
  Bearers bearers;
  bool disconnected = false;
  Settle([&](Cache& cache) {
    disconnected =
        Viewed(cache, id).state < MM_MODEM_STATE_DISCONNECTING &&
        ReadBearers(cache, id, &bearers) &&
        std::none_of(bearers.begin(), bearers.end(), [](const auto& b) { return b.second; });
    return disconnected;
  });
  if (disconnected) {
    DeleteUnconnected(view, bearers);
  } else {
    // A wait that gave up leaves a read cut short or out of date.
    DeleteDisconnectedBearers(id, view);
  }
}

// Disconnects every bearer of the modem, waits until they show it and deletes them.
CallAnswer DisconnectBearers(const std::string& id, const ModemView& view) {
  // No bearer named: every bearer of the modem.
  CallAnswer answer = CallModemManager(view.connection.get(), view.path, kSimpleInterface,
                                       "Disconnect", g_variant_new("(o)", "/"), kCallTimeoutMs);
  if (!answer.ok) {
    return answer;
  }
  DeleteBearersOnceDisconnected(id, view);
  return answer;
}

// The connected bearer's interface and IP configuration; false until one shows connected.
bool ReadConnectedBearer(Cache& cache, const std::string& id, datapath::Bearer* connected) {
  Bearers bearers;
  if (!ReadBearers(cache, id, &bearers)) {
    return false;
  }
  for (const auto& [path, isConnected] : bearers) {
    if (isConnected) {
      auto* proxy = G_DBUS_PROXY(cache.Bearer(path));
      GVariant* properties[] = {g_dbus_proxy_get_cached_property(proxy, "Interface"),
                                g_dbus_proxy_get_cached_property(proxy, "Ip4Config"),
                                g_dbus_proxy_get_cached_property(proxy, "Ip6Config")};
      *connected = BearerOf(properties[0], properties[1], properties[2]);
      for (GVariant* property : properties) {
        if (property != nullptr) {
          g_variant_unref(property);
        }
      }
      return true;
    }
  }
  return false;
}

// Brings the data path of the modem's connected bearer up by `deadline`.
datapath::Outcome BringUp(const std::string& id, const modemservice::Profile& profile,
                          const DataPath& dataPath, Clock::time_point deadline) {
  datapath::Request request;
  request.modem = id;
  request.profile.mtu = profile.mtu > 0 ? static_cast<unsigned>(profile.mtu) : 0;
  request.profile.username = profile.username;
  request.profile.password = profile.password;
  request.profile.auth = static_cast<datapath::Auth>(Chosen(kDataPathAuths, profile.auth));
  request.deadline = deadline;
  // ModemManager may pass the bearer's properties on a moment after it answered.
  const Failure failure =
      OnClientThread([&](Cache& cache) { return ReadConnectedBearer(cache, id, &request.bearer); },
                     std::min(deadline, After(kSettleTimeoutMs)));
  if (failure.Failed()) {
    return {"no connected bearer: " + failure.reason};
  }
  const std::string unusable = WhyUnusable(request.bearer);
  return unusable.empty() ? dataPath.up(request, nullptr) : datapath::Outcome{unusable};
}

// NetworkManager owns the modem's connection and its data path.
int ConnectWithNetworkManager(const std::string& id, const ModemView& view,
                              const std::string& device, Clock::time_point deadline) {
  if (view.state == MM_MODEM_STATE_CONNECTED) {
    return 1;
  }
  const modemservice::Profile profile = Profiles().Load(id);
  const std::string failure =
      ConnectThroughNetworkManager(view.connection.get(), device, id, profile, deadline);
  if (!failure.empty()) {
    LogFailure("Connect", id, failure, {profile.password});
    // NetworkManager disconnects the bearer a moment after it gave up.
    DeleteBearersOnceDisconnected(id, view);
    return 0;
  }
  SettleView(id, [](const ModemView& now) { return now.state == MM_MODEM_STATE_CONNECTED; });
  return 1;
}

int DisconnectWithNetworkManager(const std::string& id, const ModemView& view,
                                 const std::string& device) {
  if (view.state < MM_MODEM_STATE_DISCONNECTING) {
    return Failed("Disconnect", id, "the modem is not connected");
  }
  const std::string failure = DisconnectThroughNetworkManager(view.connection.get(), device);
  if (!failure.empty()) {
    return Failed("Disconnect", id, failure);
  }
  DeleteBearersOnceDisconnected(id, view);
  return 1;
}

}  // namespace

int Connect(const std::string& id) {
  const Clock::time_point deadline = After(kConnectTimeoutMs);
  const auto [view, failure] = ReadView(id, After(kCallTimeoutMs));
  if (failure.Failed()) {
    return Failed("Connect", id, failure.reason);
  }
  const std::string device = NetworkManagerDevice(view.connection.get(), view.path);
  if (!device.empty()) {
    return ConnectWithNetworkManager(id, view, device, deadline);
  }
  const std::shared_ptr<const DataPath> dataPath = TheDataPath();
  if (!dataPath) {
    SayTheDataPathIsOff();
  }
  const bool connected = view.state == MM_MODEM_STATE_CONNECTED;
  if (connected && (!dataPath || dataPath->current(id))) {
    if (dataPath) {
      WatchDataPath(id);
    }
    return 1;
  }
  // Before the bearer is made, so that a host without the right leaves none.
  const datapath::Outcome allowed =
      dataPath ? dataPath->mayConfigureNetwork() : datapath::Outcome{};
  if (!allowed.ok()) {
    return Failed("Connect", id, allowed.failure);
  }
  const modemservice::Profile profile = Profiles().Load(id);
  if (!connected) {
    // From a disabled modem too: ModemManager enables and registers it on the way.
    const CallAnswer answer =
        CallModemManager(view.connection.get(), view.path, kSimpleInterface, "Connect",
                         ConnectProperties(profile), MillisecondsLeft(deadline));
    if (!answer.ok) {
      LogFailure("Connect", id, answer.reason, {profile.password});
      DeleteDisconnectedBearers(id, view);
      return 0;
    }
  }
  // A bearer connected without its data path (another client's) has it brought up too.
  if (dataPath) {
    const datapath::Outcome up = BringUp(id, profile, *dataPath, deadline);
    if (!up.ok()) {
      LogFailure("Connect", id, "the data path did not come up: " + up.failure, {profile.password});
      DisconnectBearers(id, view);
      return 0;
    }
    WatchDataPath(id);
  }
  SettleView(id, [](const ModemView& now) { return now.state == MM_MODEM_STATE_CONNECTED; });
  return 1;
}

int Disconnect(const std::string& id) {
  const auto [view, failure] = ReadView(id, After(kCallTimeoutMs));
  if (failure.Failed()) {
    return Failed("Disconnect", id, failure.reason);
  }
  const std::string device = NetworkManagerDevice(view.connection.get(), view.path);
  if (!device.empty()) {
    return DisconnectWithNetworkManager(id, view, device);
  }
  // The data path first, also one that a dropped bearer left (its host not running then).
  if (const std::shared_ptr<const DataPath> dataPath = TheDataPath()) {
    UnwatchDataPath(id);
    const datapath::Outcome down = dataPath->down(id);
    if (!down.ok()) {
      LogFailure("Disconnect", id, "the data path could not be taken down: " + down.failure);
      if (view.state == MM_MODEM_STATE_CONNECTED) {
        WatchDataPath(id);
      }
      return 0;
    }
  }
  if (view.state < MM_MODEM_STATE_DISCONNECTING) {
    return Failed("Disconnect", id, "the modem is not connected");
  }
  const CallAnswer answer = DisconnectBearers(id, view);
  if (!answer.ok) {
    return Failed("Disconnect", id, answer.reason);
  }
  return 1;
}

}  // namespace mmservice
