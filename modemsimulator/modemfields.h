// A modem's members as the state file and the library's texts hold them, described once: the
// state file's reader and writer, the texts and the comparison of modems all go by this table, so
// a new member is one row here (and one in the examples).
#pragma once

#include <json/value.h>

#include <string>
#include <variant>
#include <vector>

#include "modem.h"

namespace modemsim {

// Where a member is found in a modem, whichever of its parts holds it.
template <typename T>
struct Reach {
  T& (*in)(Modem& modem);
  const T& (*of)(const Modem& modem);
};

// A whole number, within the range that a state file may give it.
struct Number {
  Reach<int> reach;
  int min;
  int max;
};

enum class Need {
  kDefaulted,  // left out, it keeps the value a new Modem has
  kRequired,
  kNonEmpty,  // required, and not an empty text
};

// The library's text that hands the member out, under its state file name.
enum class Answer { kNone, kModemData, kSimData };

enum class Shown {
  kAlways,
  kOnceRegistered,  // an empty text until the modem has registered
  kOnceSimReady,    // an empty text until the SIM is ready
  kWhileConnected,  // left out of the text while not connected
};

struct ModemField {
  // The state file's object that holds the member: "network", "sim", "connection", or "" for
  // the modem's own object.
  const char* part;
  const char* name;
  // A text, a flag, a whole number or a SIM lock state (as its name).
  std::variant<Reach<std::string>, Reach<bool>, Number, Reach<SimLock>> value;
  Answer answer = Answer::kNone;
  Shown shown = Shown::kAlways;
  Need need = Need::kDefaulted;
};

// In the order that the state file's reader checks them.
const std::vector<ModemField>& ModemFields();

// The member's value as the state file and the texts write it.
Json::Value FieldJson(const ModemField& field, const Modem& modem);

// Whether every member of the table is the same in both.
bool SameFields(const Modem& one, const Modem& other);

}  // namespace modemsim
