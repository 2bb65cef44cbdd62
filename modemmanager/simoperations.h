// The SIM operations on ModemManager, answering the statuses of both libraries (simstatus.h).
#pragma once

#include <string>

#include "simstatus.h"

namespace mmservice {

using namespace modemservice::simstatus;

struct SimOutcome {
  SimStatus status;
  // Why, for the log, where it failed; never a code it was given.
  std::string reason;
};

// Each returns once ModemManager shows the change, or its wait is over.
SimOutcome UnlockWithPin(const std::string& id, const std::string& pin);
SimOutcome ChangePinSettings(const std::string& id, const std::string& currentPin,
                             const std::string& newPin, bool enable);
SimOutcome UnlockWithPuk(const std::string& id, const std::string& puk, const std::string& newPin);

}  // namespace mmservice
