/*
 * Ties each fault's name to its flag in Faults through one table of member pointers, which both
 * listing and switching go through. Comparison of two Faults also rests on Names, so a flag
 * without a row here can't be switched on by name and goes unnoticed in operator==.
 */
#include "faults.h"

namespace modemsim {

namespace {

struct FaultSwitch {
  const char* name;
  bool Faults::*on;
};

constexpr FaultSwitch kSwitches[] = {
    {"modem_data_garbled", &Faults::modemDataGarbled},
    {"sim_data_garbled", &Faults::simDataGarbled},
    {"profile_garbled", &Faults::profileGarbled},
    {"connect_refused", &Faults::connectRefused},
    {"disconnect_refused", &Faults::disconnectRefused},
    {"set_profile_refused", &Faults::setProfileRefused},
    {"sim_always_busy", &Faults::simAlwaysBusy},
};

}  // namespace

// The order is the table's, whatever order the faults were switched on in.
std::vector<std::string> Faults::Names() const {
  std::vector<std::string> names;
  for (const FaultSwitch& fault : kSwitches) {
    if (this->*fault.on) {
      names.emplace_back(fault.name);
    }
  }
  return names;
}

bool Faults::SwitchOn(const std::string& name) {
  // NOLINTNEXTLINE(readability-use-anyofallof): any_of would hide the switching in its predicate
  for (const FaultSwitch& fault : kSwitches) {
    if (name == fault.name) {
      this->*fault.on = true;
      return true;
    }
  }
  return false;
}

}  // namespace modemsim
