#include "datatexts.h"

#include <json/json.h>

#include <algorithm>

#include "answerwords.h"

namespace mmservice {

namespace {

namespace member = modemservice::member;
using modemservice::ModemState;
using modemservice::SimLock;

struct StateOf {
  MMModemState state;
  ModemState word;
};

const StateOf kStates[] = {
    {MM_MODEM_STATE_FAILED, ModemState::kFailed},
    {MM_MODEM_STATE_UNKNOWN, ModemState::kUnknown},
    {MM_MODEM_STATE_INITIALIZING, ModemState::kInitializing},
    {MM_MODEM_STATE_LOCKED, ModemState::kLocked},
    {MM_MODEM_STATE_DISABLED, ModemState::kDisabled},
    {MM_MODEM_STATE_DISABLING, ModemState::kDisabling},
    {MM_MODEM_STATE_ENABLING, ModemState::kEnabling},
    {MM_MODEM_STATE_ENABLED, ModemState::kEnabled},
    {MM_MODEM_STATE_SEARCHING, ModemState::kSearching},
    {MM_MODEM_STATE_REGISTERED, ModemState::kRegistered},
    {MM_MODEM_STATE_DISCONNECTING, ModemState::kDisconnecting},
    {MM_MODEM_STATE_CONNECTING, ModemState::kConnecting},
    {MM_MODEM_STATE_CONNECTED, ModemState::kConnected},
};

const char* StateText(MMModemState state) {
  for (const StateOf& entry : kStates) {
    if (entry.state == state) {
      return modemservice::StateWordOf(entry.word);
    }
  }
  return modemservice::StateWordOf(ModemState::kUnknown);
}

std::string Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

bool PinProtected(MMObject* object) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const MMModemLock lock = mm_modem_get_unlock_required(modem.get());
  if (lock == MM_MODEM_LOCK_SIM_PIN || lock == MM_MODEM_LOCK_SIM_PUK) {
    return true;
  }
  ObjectRef<MMModem3gpp> modem3gpp(mm_object_get_modem_3gpp(object));
  return modem3gpp && (mm_modem_3gpp_get_enabled_facility_locks(modem3gpp.get()) &
                       MM_MODEM_3GPP_FACILITY_SIM) != 0;
}

int AttemptsLeft(MMModem* modem, MMModemLock lock) {
  ObjectRef<MMUnlockRetries> retries(mm_modem_get_unlock_retries(modem));
  const guint left =
      retries ? mm_unlock_retries_get(retries.get(), lock) : MM_UNLOCK_RETRIES_UNKNOWN;
  return left == MM_UNLOCK_RETRIES_UNKNOWN ? -1 : static_cast<int>(left);
}

BearerConnection ConnectionOf(MMBearer* bearer) {
  BearerConnection connection;
  connection.connected = mm_bearer_get_connected(bearer) != FALSE;
  if (!connection.connected) {
    return connection;
  }
  ObjectRef<MMBearerProperties> properties(mm_bearer_get_properties(bearer));
  connection.apn = properties ? Text(mm_bearer_properties_get_apn(properties.get())) : "";
  for (MMBearerIpConfig* config :
       {mm_bearer_get_ipv4_config(bearer), mm_bearer_get_ipv6_config(bearer)}) {
    if (config != nullptr && connection.address.empty()) {
      connection.address = Text(mm_bearer_ip_config_get_address(config));
    }
    if (config != nullptr) {
      g_object_unref(config);
    }
  }
  return connection;
}

std::string ModemDataText(MMObject* object, const modemservice::Profile& profile,
                          const BearerConnection& bearer) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  ObjectRef<MMModem3gpp> modem3gpp(mm_object_get_modem_3gpp(object));
  const MMModemState state = mm_modem_get_state(modem.get());
  const bool registered = state >= MM_MODEM_STATE_REGISTERED;
  gboolean recent = FALSE;
  Json::Value data(Json::objectValue);
  data[member::kId] = ModemId(object);
  data[member::kManufacturer] = Text(mm_modem_get_manufacturer(modem.get()));
  data[member::kModel] = Text(mm_modem_get_model(modem.get()));
  data[member::kFirmware] = Text(mm_modem_get_revision(modem.get()));
  data[member::kImei] = Text(mm_modem_get_equipment_identifier(modem.get()));
  data[member::kState] = StateText(state);
  data[member::kSignalQuality] = mm_modem_get_signal_quality(modem.get(), &recent);
  data[member::kAccessTechnology] =
      registered ? modemservice::AccessTechnologyText(mm_modem_get_access_technologies(modem.get()))
                 : "";
  const std::string code =
      registered && modem3gpp ? Text(mm_modem_3gpp_get_operator_code(modem3gpp.get())) : "";
  data[member::kOperatorName] =
      registered && modem3gpp ? Text(mm_modem_3gpp_get_operator_name(modem3gpp.get())) : "";
  data[member::kMcc] = code.substr(0, std::min<size_t>(3, code.size()));
  data[member::kMnc] = code.size() > 3 ? code.substr(3) : "";
  data[member::kProfile] = modemservice::ProfileSettings(profile, false);
  if (state == MM_MODEM_STATE_CONNECTED) {
    data[member::kIpAddress] = bearer.address;
    if (bearer.connected) {
      data[member::kProfile]["apn"] = bearer.apn;
    }
  }
  return modemservice::CompactText(data);
}

std::string SimDataText(MMObject* object, MMSim* sim) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const MMModemLock lock = mm_modem_get_unlock_required(modem.get());
  const int pukLeft = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PUK);
  const bool failedSim = mm_modem_get_state(modem.get()) == MM_MODEM_STATE_FAILED;
  SimLock simLock = SimLock::kReady;
  if (pukLeft == 0 || failedSim) {
    simLock = SimLock::kBlocked;
  } else if (lock == MM_MODEM_LOCK_SIM_PUK) {
    simLock = SimLock::kPukRequired;
  } else if (lock == MM_MODEM_LOCK_SIM_PIN) {
    simLock = SimLock::kPinRequired;
  }
  Json::Value data(Json::objectValue);
  data[member::kIccid] = Text(mm_sim_get_identifier(sim));
  data[member::kImsi] = simLock == SimLock::kReady ? Text(mm_sim_get_imsi(sim)) : "";
  data[member::kOperator] = Text(mm_sim_get_operator_name(sim));
  data[member::kLockState] = modemservice::LockWordOf(simLock);
  data[member::kPinProtected] = PinProtected(object);
  data[member::kPinAttemptsLeft] = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PIN);
  data[member::kPukAttemptsLeft] = pukLeft;
  return modemservice::CompactText(data);
}

}  // namespace mmservice
