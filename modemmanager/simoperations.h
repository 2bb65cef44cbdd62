// The SIM operations on ModemManager, answering the statuses of both libraries (simstatus.h).
#pragma once

#include <string>

#include "session.h"
#include "simstatus.h"

namespace mmservice {

using namespace modemservice::simstatus;

SimStatus UnlockWithPin(MMObject* object, const std::string& pin);
SimStatus ChangePinSettings(MMObject* object, const std::string& currentPin,
                            const std::string& newPin, bool enable);
SimStatus UnlockWithPuk(MMObject* object, const std::string& puk, const std::string& newPin);

}  // namespace mmservice
