// The statuses that the library's SIM functions return, one set for both of its implementations.
// The module tells only 0 and 1 (done), 2 (busy) and the rest (failed); the rest tell a person
// why. docs/simulator.md and docs/modemmanager.md say which each implementation returns.
#pragma once

namespace modemservice {
// Of their own, so that each implementation can take the names alone.
namespace simstatus {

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
  // The change could not be kept (the simulator's state file), so it did not happen.
  kSimNotSaved = -2,
  kSimNoModemManager = -3,
  // A failure no other status names (ModemManager's timeout or an error it gives no more of).
  kSimOtherFailure = -4,
};

}  // namespace simstatus
using namespace simstatus;
}  // namespace modemservice
