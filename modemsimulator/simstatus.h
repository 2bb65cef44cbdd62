// The statuses of the simulated SIM operations, as the library's SIM functions return them.
#pragma once

namespace modemsim {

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
  kSimNotSaved = -2,
};

}  // namespace modemsim
