#include "modemfields.h"

#include "answerwords.h"

namespace modemsim {

namespace {

namespace member = modemservice::member;

template <typename>
struct MemberType;

// Takes the member's type out of a pointer to member, so that a row need not repeat it:
// &Network::signalQuality gives int.
template <typename Class, typename T>
struct MemberType<T Class::*> {
  using Type = T;
};

// A member of the modem itself.
template <auto Member>
Reach<typename MemberType<decltype(Member)>::Type> Own() {
  using T = typename MemberType<decltype(Member)>::Type;
  // The lambdas capture nothing, since Member is a template argument; only so can they convert to
  // the plain function pointers of Reach.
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

// Lets a visitor treat a Number like the other kinds; its range is not checked here.
const Reach<int>& ReachOf(const Number& number) { return number.reach; }

template <typename T>
Json::Value ToJson(const T& value) {
  return Json::Value(value);
}

Json::Value ToJson(SimLock lock) { return Json::Value(modemservice::LockWordOf(lock)); }

}  // namespace

const std::vector<ModemField>& ModemFields() {
  static const std::vector<ModemField> fields = {
      {"", member::kId, Own<&Modem::id>(), Answer::kModemData, Shown::kAlways, Need::kNonEmpty},
      {"", member::kManufacturer, Own<&Modem::manufacturer>(), Answer::kModemData},
      {"", member::kModel, Own<&Modem::model>(), Answer::kModemData},
      {"", member::kFirmware, Own<&Modem::firmware>(), Answer::kModemData},
      {"", member::kImei, Own<&Modem::imei>(), Answer::kModemData},
      {"network", "available", Inner<&Modem::network, &Network::available>()},
      {"network", "apn_required", Inner<&Modem::network, &Network::apnRequired>()},
      {"network", member::kOperatorName, Inner<&Modem::network, &Network::operatorName>(),
       Answer::kModemData, Shown::kOnceRegistered},
      {"network", member::kMcc, Inner<&Modem::network, &Network::mcc>(), Answer::kModemData,
       Shown::kOnceRegistered},
      {"network", member::kMnc, Inner<&Modem::network, &Network::mnc>(), Answer::kModemData,
       Shown::kOnceRegistered},
      {"network", member::kAccessTechnology, Inner<&Modem::network, &Network::accessTechnology>(),
       Answer::kModemData, Shown::kOnceRegistered},
      {"network", member::kSignalQuality,
       Number{Inner<&Modem::network, &Network::signalQuality>(), 0, 100}, Answer::kModemData},
      {"sim", member::kIccid, Inner<&Modem::simIdentity, &SimIdentity::iccid>(), Answer::kSimData},
      {"sim", member::kImsi, Inner<&Modem::simIdentity, &SimIdentity::imsi>(), Answer::kSimData,
       Shown::kOnceSimReady},
      {"sim", member::kOperator, Inner<&Modem::simIdentity, &SimIdentity::operatorName>(),
       Answer::kSimData},
      {"sim", "pin", Inner<&Modem::sim, &SimSecurity::pin>(), Answer::kNone, Shown::kAlways,
       Need::kRequired},
      {"sim", "puk", Inner<&Modem::sim, &SimSecurity::puk>(), Answer::kNone, Shown::kAlways,
       Need::kRequired},
      {"sim", member::kPinProtected, Inner<&Modem::sim, &SimSecurity::pinProtected>(),
       Answer::kSimData},
      {"sim", member::kLockState, Inner<&Modem::sim, &SimSecurity::lock>(), Answer::kSimData},
      {"sim", member::kPinAttemptsLeft,
       Number{Inner<&Modem::sim, &SimSecurity::pinAttemptsLeft>(), 0, SimSecurity::kPinAttempts},
       Answer::kSimData},
      {"sim", member::kPukAttemptsLeft,
       Number{Inner<&Modem::sim, &SimSecurity::pukAttemptsLeft>(), 0, SimSecurity::kPukAttempts},
       Answer::kSimData},
      {"connection", "connected", Own<&Modem::connected>()},
      {"connection", member::kIpAddress, Own<&Modem::ipAddress>(), Answer::kModemData,
       Shown::kWhileConnected},
  };
  return fields;
}

// Gives the stored value whatever field.shown says; applying that condition is left to the caller.
Json::Value FieldJson(const ModemField& field, const Modem& modem) {
  return std::visit([&modem](const auto& value) { return ToJson(ReachOf(value).of(modem)); },
                    field.value);
}

// Members without a row, such as the profile and the faults, are not compared.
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
