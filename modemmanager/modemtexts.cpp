#include "modemtexts.h"

#include <json/json.h>

#include <cctype>
#include <iterator>

namespace mmservice {

namespace {

struct StateName {
  MMModemState state;
  const char* name;
};

// The simulator's names where the meaning is the same, ModemManager's own for the others.
const StateName kStateNames[] = {
    {MM_MODEM_STATE_FAILED, "failed"},
    {MM_MODEM_STATE_UNKNOWN, "unknown"},
    {MM_MODEM_STATE_INITIALIZING, "initializing"},
    {MM_MODEM_STATE_LOCKED, "locked"},
    {MM_MODEM_STATE_DISABLED, "disabled"},
    {MM_MODEM_STATE_DISABLING, "disabling"},
    {MM_MODEM_STATE_ENABLING, "enabling"},
    {MM_MODEM_STATE_ENABLED, "enabled"},
    {MM_MODEM_STATE_SEARCHING, "searching"},
    {MM_MODEM_STATE_REGISTERED, "registered"},
    {MM_MODEM_STATE_DISCONNECTING, "disconnecting"},
    {MM_MODEM_STATE_CONNECTING, "connecting"},
    {MM_MODEM_STATE_CONNECTED, "connected"},
};

// A state that is not in the table reads "unknown". Enabled and searching both read "searching",
// so the text can't be mapped back to one state.
const char* StateText(MMModemState state) {
  for (const StateName& entry : kStateNames) {
    if (entry.state == state) {
      return entry.name;
    }
  }
  return "unknown";
}

// A std::string can't be built from a null pointer, which the getters return for an unset
// property. The argument is copied and not freed, so an allocated string stays the caller's to
// free.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The most capable technology of the mask, as the simulator names them ("LTE", "UMTS").
std::string AccessTechnology(MMModemAccessTechnology mask) {
  // The unknown mask is zero and would keep the loop below running forever, as it has no bit to
  // find. The "any" mask has every bit set and says nothing about the technology in use.
  if (mask == MM_MODEM_ACCESS_TECHNOLOGY_UNKNOWN || mask == MM_MODEM_ACCESS_TECHNOLOGY_ANY) {
    return "";
  }
  // Walks down from bit 31 to the highest bit set. With UMTS (bit 5) and LTE (bit 14) both set it
  // stops at bit 14, so the result is "LTE".
  unsigned highest = 1u << 31;
  while ((mask & highest) == 0) {
    highest >>= 1;
  }
  gchar* name = mm_modem_access_technology_build_string_from_mask(
      static_cast<MMModemAccessTechnology>(highest));
  std::string text = Text(name);
  g_free(name);
  // The cast to unsigned char matters because toupper is undefined for negative values.
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

}  // namespace

bool PinProtected(MMObject* object) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const MMModemLock lock = mm_modem_get_unlock_required(modem.get());
  // A SIM that asks for its PIN or PUK proves the protection by itself, so the facility locks
  // count only for other lock states.
  if (lock == MM_MODEM_LOCK_SIM_PIN || lock == MM_MODEM_LOCK_SIM_PUK) {
    return true;
  }
  ObjectRef<MMModem3gpp> modem3gpp(mm_object_get_modem_3gpp(object));
  // The mask can hold other facility locks too, so only the SIM bit is tested. A modem without the
  // 3GPP interface counts as unprotected.
  return modem3gpp && (mm_modem_3gpp_get_enabled_facility_locks(modem3gpp.get()) &
                       MM_MODEM_3GPP_FACILITY_SIM) != 0;
}

int AttemptsLeft(MMModem* modem, MMModemLock lock) {
  ObjectRef<MMUnlockRetries> retries(mm_modem_get_unlock_retries(modem));
  // A missing retries object and a lock it has no entry for end in the same unknown marker. Zero
  // stays distinct from -1, as callers take zero for a blocked SIM.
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
  data["id"] = ModemId(object);
  data["manufacturer"] = Text(mm_modem_get_manufacturer(modem.get()));
  data["model"] = Text(mm_modem_get_model(modem.get()));
  data["firmware"] = Text(mm_modem_get_revision(modem.get()));
  data["imei"] = Text(mm_modem_get_equipment_identifier(modem.get()));
  data["state"] = StateText(state);
  data["signal_quality"] = mm_modem_get_signal_quality(modem.get(), &recent);
  data["access_technology"] =
      registered ? AccessTechnology(mm_modem_get_access_technologies(modem.get())) : "";
  const std::string code =
      registered && modem3gpp ? Text(mm_modem_3gpp_get_operator_code(modem3gpp.get())) : "";
  data["operator_name"] =
      registered && modem3gpp ? Text(mm_modem_3gpp_get_operator_name(modem3gpp.get())) : "";
  data["mcc"] = code.substr(0, std::min<size_t>(3, code.size()));
  data["mnc"] = code.size() > 3 ? code.substr(3) : "";
  data["profile"] = modemservice::ProfileSettings(profile, false);
  if (state == MM_MODEM_STATE_CONNECTED) {
    data["ip_address"] = bearer.address;
    if (bearer.connected) {
      data["profile"]["apn"] = bearer.apn;
    }
  }
  return modemservice::CompactText(data);
}

std::string SimDataText(MMObject* object, MMSim* sim) {
  ObjectRef<MMModem> modem(mm_object_get_modem(object));
  const MMModemLock lock = mm_modem_get_unlock_required(modem.get());
  const int pukLeft = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PUK);
  const bool failedSim = mm_modem_get_state(modem.get()) == MM_MODEM_STATE_FAILED;
  std::string lockState = "ready";
  if (pukLeft == 0 || failedSim) {
    lockState = "blocked";
  } else if (lock == MM_MODEM_LOCK_SIM_PUK) {
    lockState = "sim-puk";
  } else if (lock == MM_MODEM_LOCK_SIM_PIN) {
    lockState = "sim-pin";
  }
  Json::Value data(Json::objectValue);
  data["iccid"] = Text(mm_sim_get_identifier(sim));
  data["imsi"] = lockState == "ready" ? Text(mm_sim_get_imsi(sim)) : "";
  data["operator"] = Text(mm_sim_get_operator_name(sim));
  data["lock_state"] = lockState;
  data["pin_protected"] = PinProtected(object);
  data["pin_attempts_left"] = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PIN);
  data["puk_attempts_left"] = pukLeft;
  return modemservice::CompactText(data);
}

}  // namespace mmservice
