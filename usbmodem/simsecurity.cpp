/*
 * Turns a status into an outcome (0 and 1 succeed, 2 is busy, the rest fail) and compares PINs.
 */
#include "simsecurity.h"

namespace usbmodem {

SimOutcome ClassifySimStatus(int status) {
  if (status == 0 || status == 1) {
    return SimOutcome::kSuccess;
  }
  return status == 2 ? SimOutcome::kBusy : SimOutcome::kFailure;
}

bool PinConfirmed(const std::string& newPin, const std::string& confirmation) {
  return newPin == confirmation;
}

}  // namespace usbmodem
