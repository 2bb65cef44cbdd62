// The SIM functions on ModemManager, answering the statuses of both libraries (simstatus.h), each
// failure with its line. Each returns once ModemManager shows the change, or its wait is over.
#pragma once

#include <string>

namespace mmservice {

int UnlockSim(const std::string& id, const std::string& pin);
int SetPin(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable);
int UnlockWithPuk(const std::string& id, const std::string& puk, const std::string& newPin);

}  // namespace mmservice
