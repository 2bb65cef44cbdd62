// The state file's JSON format: reading it with every check, and writing it.
#pragma once

#include <string>

#include "simulatorstate.h"

namespace modemsim {

// A state file or stored profile nested deeper does not parse: far past any real one.
constexpr unsigned kMaxJsonDepth = 1000;

// False with the reason when `text` is not a state the simulator can serve.
bool ParseState(const std::string& text, SimulatorState* state, std::string* reason);

std::string StateText(const SimulatorState& state);

}  // namespace modemsim
