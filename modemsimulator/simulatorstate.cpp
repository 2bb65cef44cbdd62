/*
 * Looks up a modem by id with a linear scan and returns a pointer into the vector, good until the
 * vector next changes.
 */
#include "simulatorstate.h"

#include <algorithm>

namespace modemsim {

Modem* SimulatorState::Find(const std::string& id) {
  const auto found = std::find_if(modems.begin(), modems.end(),
                                  [&id](const Modem& modem) { return modem.id == id; });
  return found == modems.end() ? nullptr : &*found;
}

}  // namespace modemsim
