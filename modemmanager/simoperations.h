// The SIM operations on ModemManager, with the statuses the library's SIM functions return.
#pragma once

#include <string>

#include "session.h"

namespace mmservice {

// The simulator's statuses where the meaning is the same.
enum SimStatus : int {
  kSimDone = 0,
  kSimUnchanged = 1,
  kSimBusy = 2,
  kSimWrongPin = 3,
  kSimWrongPuk = 4,
  kSimMalformedCode = 5,
  kSimNotAllowedNow = 6,
  kSimBlocked = 7,
  kSimNoSuchModem = -1,
  kSimOtherFailure = -2,
  kSimNoModemManager = -3,
};

SimStatus UnlockWithPin(MMObject* object, const std::string& pin);
SimStatus ChangePinSettings(MMObject* object, const std::string& currentPin,
                            const std::string& newPin, bool enable);
SimStatus UnlockWithPuk(MMObject* object, const std::string& puk, const std::string& newPin);

}  // namespace mmservice
