// Faults a state file can switch on for one modem, to show the error paths of its users.
#pragma once

#include <string>
#include <vector>

namespace modemsim {

struct Faults {
  bool modemDataGarbled = false;
  bool simDataGarbled = false;
  bool profileGarbled = false;
  bool connectRefused = false;
  bool disconnectRefused = false;
  bool setProfileRefused = false;
  bool simAlwaysBusy = false;

  bool operator==(const Faults& other) const { return Names() == other.Names(); }

  // The names of the faults switched on, in a fixed order.
  std::vector<std::string> Names() const;
  // False when `name` names no fault.
  bool SwitchOn(const std::string& name);
};

}  // namespace modemsim
