#include <cstdio>
#include <string>

#include "defaultstatetext.h"
#include "simulatorstate.h"
#include "stateformat.h"

namespace modemsim {

SimulatorState DefaultState() {
  SimulatorState state;
  std::string reason;
  // Its tests keep the example file served; a broken one serves no modems, as a broken state
  // file does.
  if (!ParseState(kDefaultStateText, &state, &reason)) {
    std::fprintf(stderr, "usbmodem simulator: the default modems: %s\n", reason.c_str());
  }
  return state;
}

}  // namespace modemsim
