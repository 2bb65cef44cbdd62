#include "modemfields.h"

namespace modemsim {

namespace {

template <typename>
struct MemberType;

template <typename Class, typename T>
struct MemberType<T Class::*> {
  using Type = T;
};

// A member of the modem itself.
template <auto Member>
Reach<typename MemberType<decltype(Member)>::Type> Own() {
  using T = typename MemberType<decltype(Member)>::Type;
  return {[](Modem& modem) -> T& { return modem.*Member; },
          [](const Modem& modem) -> const T& { return modem.*Member; }};
}

// A member of one of the modem's parts.
template <auto Part, auto Member>
Reach<typename MemberType<decltype(Member)>::Type> Inner() {
  using T = typename MemberType<decltype(Member)>::Type;
  return {[](Modem& modem) -> T& { return modem.*Part.*Member; },
          [](const Modem& modem) -> const T& { return modem.*Part.*Member; }};
}

template <typename T>
const Reach<T>& ReachOf(const Reach<T>& reach) {
  return reach;
}

const Reach<int>& ReachOf(const Number& number) { return number.reach; }

template <typename T>
Json::Value ToJson(const T& value) {
  return Json::Value(value);
}

Json::Value ToJson(SimLock lock) { return Json::Value(SimLockName(lock)); }

}  // namespace

const std::vector<ModemField>& ModemFields() {
  static const std::vector<ModemField> fields = {
      {"", "id", Own<&Modem::id>(), Answer::kModemData, Shown::kAlways, Need::kNonEmpty},
      {"", "manufacturer", Own<&Modem::manufacturer>(), Answer::kModemData},
      {"", "model", Own<&Modem::model>(), Answer::kModemData},
      {"", "firmware", Own<&Modem::firmware>(), Answer::kModemData},
      {"", "imei", Own<&Modem::imei>(), Answer::kModemData},
      {"network", "available", Inner<&Modem::network, &Network::available>()},
      {"network", "apn_required", Inner<&Modem::network, &Network::apnRequired>()},
      {"network", "operator_name", Inner<&Modem::network, &Network::operatorName>(),
       Answer::kModemData, Shown::kOnceRegistered},
      {"network", "mcc", Inner<&Modem::network, &Network::mcc>(), Answer::kModemData,
       Shown::kOnceRegistered},
      {"network", "mnc", Inner<&Modem::network, &Network::mnc>(), Answer::kModemData,
       Shown::kOnceRegistered},
      {"network", "access_technology", Inner<&Modem::network, &Network::accessTechnology>(),
       Answer::kModemData, Shown::kOnceRegistered},
      {"network", "signal_quality",
       Number{Inner<&Modem::network, &Network::signalQuality>(), 0, 100}, Answer::kModemData},
      {"sim", "iccid", Inner<&Modem::simIdentity, &SimIdentity::iccid>(), Answer::kSimData},
      {"sim", "imsi", Inner<&Modem::simIdentity, &SimIdentity::imsi>(), Answer::kSimData,
       Shown::kOnceSimReady},
      {"sim", "operator", Inner<&Modem::simIdentity, &SimIdentity::operatorName>(),
       Answer::kSimData},
      {"sim", "pin", Inner<&Modem::sim, &SimSecurity::pin>(), Answer::kNone, Shown::kAlways,
       Need::kRequired},
      {"sim", "puk", Inner<&Modem::sim, &SimSecurity::puk>(), Answer::kNone, Shown::kAlways,
       Need::kRequired},
      {"sim", "pin_protected", Inner<&Modem::sim, &SimSecurity::pinProtected>(), Answer::kSimData},
      {"sim", "lock_state", Inner<&Modem::sim, &SimSecurity::lock>(), Answer::kSimData},
      {"sim", "pin_attempts_left",
       Number{Inner<&Modem::sim, &SimSecurity::pinAttemptsLeft>(), 0, SimSecurity::kPinAttempts},
       Answer::kSimData},
      {"sim", "puk_attempts_left",
       Number{Inner<&Modem::sim, &SimSecurity::pukAttemptsLeft>(), 0, SimSecurity::kPukAttempts},
       Answer::kSimData},
      {"connection", "connected", Own<&Modem::connected>()},
      {"connection", "ip_address", Own<&Modem::ipAddress>(), Answer::kModemData,
       Shown::kWhileConnected},
  };
  return fields;
}

Json::Value FieldJson(const ModemField& field, const Modem& modem) {
  return std::visit([&modem](const auto& value) { return ToJson(ReachOf(value).of(modem)); },
                    field.value);
}

bool SameFields(const Modem& one, const Modem& other) {
  for (const ModemField& field : ModemFields()) {
    const bool same = std::visit(
        [&](const auto& value) { return ReachOf(value).of(one) == ReachOf(value).of(other); },
        field.value);
    if (!same) {
      return false;
    }
  }
  return true;
}

}  // namespace modemsim
