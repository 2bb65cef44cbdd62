#include "modem.h"

#include <cstdint>

#include "modemfields.h"

namespace modemsim {

namespace {

bool Shows(Shown shown, const Modem& modem) {
  switch (shown) {
    case Shown::kAlways:
      return true;
    case Shown::kOnceRegistered:
      return modem.Registered();
    case Shown::kOnceSimReady:
      return modem.sim.lock == SimLock::kReady;
    case Shown::kWhileConnected:
      return modem.connected;
  }
  return false;
}

// The members that text `answer` hands out.
Json::Value AnswerFields(Answer answer, const Modem& modem) {
  Json::Value data(Json::objectValue);
  for (const ModemField& field : ModemFields()) {
    if (field.answer != answer) {
      continue;
    }
    if (Shows(field.shown, modem)) {
      data[field.name] = FieldJson(field, modem);
    } else if (field.shown != Shown::kWhileConnected) {
      // A hidden field stays in the answer as an empty string, but one that belongs to a
      // connection is left out altogether.
      data[field.name] = "";
    }
  }
  return data;
}

}  // namespace

bool Modem::operator==(const Modem& other) const {
  return SameFields(*this, other) && profile == other.profile && faults == other.faults;
}

modemservice::ModemState StateOf(const Modem& modem, bool connecting) {
  using modemservice::ModemState;
  if (modem.sim.lock != SimLock::kReady) {
    return ModemState::kLocked;
  }
  if (modem.connected) {
    return ModemState::kConnected;
  }
  if (!modem.network.available) {
    return ModemState::kSearching;
  }
  return connecting ? ModemState::kConnecting : ModemState::kRegistered;
}

Json::Value ModemData(const Modem& modem, bool connecting) {
  Json::Value data = AnswerFields(Answer::kModemData, modem);
  data[modemservice::member::kState] = modemservice::StateWordOf(StateOf(modem, connecting));
  data[modemservice::member::kProfile] = ProfileSettings(modem.profile, false);
  return data;
}

Json::Value SimData(const Modem& modem) { return AnswerFields(Answer::kSimData, modem); }

std::string ConnectionAddress(const std::string& id) {
  // FNV-1a: stable across runs, so a modem gets the same address every time.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : id) {
    // The unsigned product wraps at 32 bits, as the hash intends. Below, the second octet falls in
    // 64 to 127 (a top byte of 129 gives 64 + 1 = 65) and the last in 1 to 254, which avoids 0 and
    // 255. Two ids can still share an address.
    hash = (hash ^ c) * 16777619u;
  }
  // Carrier-grade NAT space, as mobile networks hand out.
  return "100." + std::to_string(64 + (hash >> 24) % 64) + "." +
         std::to_string((hash >> 8) & 0xff) + "." + std::to_string(1 + hash % 254);
}

}  // namespace modemsim
