// Everything the simulator serves: what a state file holds.
#pragma once

#include <vector>

#include "modem.h"

namespace modemsim {

struct Timing {
  int simOperationMs = 20;
  int connectMs = 20;

  bool operator==(const Timing& other) const {
    return simOperationMs == other.simOperationMs && connectMs == other.connectMs;
  }
};

struct SimulatorState {
  Timing timing;
  // The modem-id list call fails.
  bool listFails = false;
  std::vector<Modem> modems;

  bool operator==(const SimulatorState& other) const {
    return timing == other.timing && listFails == other.listFails && modems == other.modems;
  }

  Modem* Find(const std::string& id);
};

// The two modems served when no state file is named.
SimulatorState DefaultState();

}  // namespace modemsim
