// The modem service library's functions on ModemManager: each call opens its own session.
#include <json/json.h>

#include <string>

#include "modemtexts.h"
#include "profilestore.h"
#include "session.h"
#include "simoperations.h"
#include "taluwireless/usbmodem_ui.h"

namespace taluwireless {
namespace usbmodem_ui {

namespace {

using mmservice::ObjectRef;
using mmservice::Session;

mmservice::ProfileStore& Profiles() {
  static mmservice::ProfileStore store(mmservice::ProfileStore::DefaultPath());
  return store;
}

template <typename Setting, typename Value>
struct Choice {
  Setting setting;
  Value value;
};

const Choice<modemservice::AuthMethod, MMBearerAllowedAuth> kAuthMethods[] = {
    {modemservice::AuthMethod::kNone, MM_BEARER_ALLOWED_AUTH_NONE},
    {modemservice::AuthMethod::kPap, MM_BEARER_ALLOWED_AUTH_PAP},
    {modemservice::AuthMethod::kChap, MM_BEARER_ALLOWED_AUTH_CHAP}};
const Choice<modemservice::IpType, MMBearerIpFamily> kIpTypes[] = {
    {modemservice::IpType::kIpv4, MM_BEARER_IP_FAMILY_IPV4},
    {modemservice::IpType::kIpv6, MM_BEARER_IP_FAMILY_IPV6},
    {modemservice::IpType::kIpv4v6, MM_BEARER_IP_FAMILY_IPV4V6}};

template <typename Setting, typename Value, size_t N>
Value Chosen(const Choice<Setting, Value> (&choices)[N], Setting setting) {
  for (const Choice<Setting, Value>& choice : choices) {
    if (setting == choice.setting) {
      return choice.value;
    }
  }
  return choices[0].value;
}

ObjectRef<MMSimpleConnectProperties> ConnectProperties(const modemservice::Profile& profile) {
  ObjectRef<MMSimpleConnectProperties> properties(mm_simple_connect_properties_new());
  MMSimpleConnectProperties* p = properties.get();
  if (!profile.apn.empty()) {
    mm_simple_connect_properties_set_apn(p, profile.apn.c_str());
  }
  if (!profile.username.empty()) {
    mm_simple_connect_properties_set_user(p, profile.username.c_str());
    mm_simple_connect_properties_set_password(p, profile.password.c_str());
  }
  mm_simple_connect_properties_set_allowed_auth(p, Chosen(kAuthMethods, profile.auth));
  mm_simple_connect_properties_set_ip_type(p, Chosen(kIpTypes, profile.ipType));
  mm_simple_connect_properties_set_allow_roaming(p, profile.roaming);
  return properties;
}

MMModemState StateOf(MMObject* object) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  return mm_modem_get_state(modem.get());
}

// Runs `operation` on the modem of `id`; `absent` when there is none or ModemManager is away.
template <typename Result, typename Operation>
Result OnModem(const std::string& id, Result absent, Operation operation) {
  Session session;
  ObjectRef<MMObject> object = session.Find(id);
  return object ? operation(object.get()) : absent;
}

template <typename Operation>
int OnSim(const std::string& id, Operation operation) {
  Session session;
  if (!session.Running()) {
    return mmservice::kSimNoModemManager;
  }
  ObjectRef<MMObject> object = session.Find(id);
  return object ? operation(object.get()) : mmservice::kSimNoSuchModem;
}

}  // namespace

int GetUSBModemList(std::vector<std::string>& ids) {
  Session session;
  if (!session.Running()) {
    return -1;
  }
  ids = session.Ids();
  return static_cast<int>(ids.size());
}

std::string GetUSBModem(const std::string& id) {
  return OnModem(id, std::string(), [&](MMObject* object) {
    return mmservice::ModemDataText(object, Profiles().Load(id));
  });
}

std::string GetSimInfo(const std::string& id) {
  return OnModem(id, std::string(), mmservice::SimDataText);
}

std::string GetProfile(const std::string& id) {
  return OnModem(id, std::string(), [&](MMObject*) {
    return modemservice::CompactText(modemservice::ProfileSettings(Profiles().Load(id), true));
  });
}

int SetProfile(const std::string& id, const std::string& profileText) {
  Json::Value settings;
  if (!modemservice::ParseProfileText(profileText, &settings)) {
    return 0;
  }
  return OnModem(id, 0, [&](MMObject*) { return Profiles().Store(id, settings) ? 1 : 0; });
}

int Connect(const std::string& id) {
  return OnModem(id, 0, [&](MMObject* object) {
    if (StateOf(object) == MM_MODEM_STATE_CONNECTED) {
      return 1;
    }
    ObjectRef<MMModemSimple> simple(
        mmservice::Bounded(mm_object_get_modem_simple(object), mmservice::kConnectTimeoutMs));
    ObjectRef<MMSimpleConnectProperties> properties = ConnectProperties(Profiles().Load(id));
    ObjectRef<MMBearer> bearer(
        mm_modem_simple_connect_sync(simple.get(), properties.get(), nullptr, nullptr));
    return bearer ? 1 : 0;
  });
}

int Disconnect(const std::string& id) {
  return OnModem(id, 0, [&](MMObject* object) {
    const MMModemState state = StateOf(object);
    if (state < MM_MODEM_STATE_DISCONNECTING) {
      return 0;
    }
    ObjectRef<MMModemSimple> simple(mmservice::Bounded(mm_object_get_modem_simple(object)));
    // No bearer named: every bearer of the modem.
    return mm_modem_simple_disconnect_sync(simple.get(), nullptr, nullptr, nullptr) ? 1 : 0;
  });
}

int UnlockSIM(const std::string& id, const std::string& pin) {
  return OnSim(id, [&](MMObject* object) { return mmservice::UnlockWithPin(object, pin); });
}

int SetPIN(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable) {
  return OnSim(id, [&](MMObject* object) {
    return mmservice::ChangePinSettings(object, currentPin, newPin, enable);
  });
}

int UnlockPIN(const std::string& id, const std::string& puk, const std::string& newPin) {
  return OnSim(id, [&](MMObject* object) { return mmservice::UnlockWithPuk(object, puk, newPin); });
}

}  // namespace usbmodem_ui
}  // namespace taluwireless
