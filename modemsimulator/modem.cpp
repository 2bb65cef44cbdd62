#include "modem.h"

#include <cstdint>

namespace modemsim {

bool Network::operator==(const Network& other) const {
  return available == other.available && operatorName == other.operatorName && mcc == other.mcc &&
         mnc == other.mnc && accessTechnology == other.accessTechnology &&
         signalQuality == other.signalQuality;
}

bool SimIdentity::operator==(const SimIdentity& other) const {
  return iccid == other.iccid && imsi == other.imsi && operatorName == other.operatorName;
}

bool Modem::operator==(const Modem& other) const {
  return id == other.id && manufacturer == other.manufacturer && model == other.model &&
         firmware == other.firmware && imei == other.imei && network == other.network &&
         simIdentity == other.simIdentity && sim == other.sim && profile == other.profile &&
         connected == other.connected && ipAddress == other.ipAddress && faults == other.faults;
}

std::string ModemState(const Modem& modem, bool connecting) {
  if (modem.sim.lock != SimLock::kReady) {
    return "locked";
  }
  if (modem.connected) {
    return "connected";
  }
  if (!modem.network.available) {
    return "searching";
  }
  return connecting ? "connecting" : "registered";
}

Json::Value ModemData(const Modem& modem, bool connecting) {
  const bool registered = modem.Registered();
  Json::Value data(Json::objectValue);
  data["id"] = modem.id;
  data["manufacturer"] = modem.manufacturer;
  data["model"] = modem.model;
  data["firmware"] = modem.firmware;
  data["imei"] = modem.imei;
  data["state"] = ModemState(modem, connecting);
  data["signal_quality"] = modem.network.signalQuality;
  // A modem that has not registered knows no operator and no access technology yet.
  data["access_technology"] = registered ? modem.network.accessTechnology : "";
  data["operator_name"] = registered ? modem.network.operatorName : "";
  data["mcc"] = registered ? modem.network.mcc : "";
  data["mnc"] = registered ? modem.network.mnc : "";
  if (modem.connected) {
    data["ip_address"] = modem.ipAddress;
  }
  data["profile"] = ProfileSettings(modem.profile, false);
  return data;
}

Json::Value SimData(const Modem& modem) {
  const SimSecurity& sim = modem.sim;
  Json::Value data(Json::objectValue);
  data["iccid"] = modem.simIdentity.iccid;
  // The subscriber identity is readable only after the PIN has been given.
  data["imsi"] = sim.lock == SimLock::kReady ? modem.simIdentity.imsi : "";
  data["operator"] = modem.simIdentity.operatorName;
  data["lock_state"] = SimLockName(sim.lock);
  data["pin_protected"] = sim.pinProtected;
  data["pin_attempts_left"] = sim.pinAttemptsLeft;
  data["puk_attempts_left"] = sim.pukAttemptsLeft;
  return data;
}

std::string ConnectionAddress(const std::string& id) {
  // FNV-1a: stable across runs, so a modem gets the same address every time.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : id) {
    hash = (hash ^ c) * 16777619u;
  }
  // Carrier-grade NAT space, as mobile networks hand out.
  return "100." + std::to_string(64 + (hash >> 24) % 64) + "." +
         std::to_string((hash >> 8) & 0xff) + "." + std::to_string(1 + hash % 254);
}

}  // namespace modemsim
