// The statuses the library's SIM functions return: the simulator's where the meaning is the same.
#pragma once

namespace mmservice {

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

}  // namespace mmservice
