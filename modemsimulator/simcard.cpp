#include "simcard.h"

#include <utility>

#include "simcodes.h"
#include "simstatus.h"

namespace modemsim {

std::string SecurityProblem(const SimSecurity& s) {
  if (!modemservice::IsPinShape(s.pin)) {
    return "the PIN must be 4 to 8 digits";
  }
  if (!modemservice::IsPukShape(s.puk)) {
    return "the PUK must be 8 digits";
  }
  if (s.pinAttemptsLeft < 0 || s.pinAttemptsLeft > SimSecurity::kPinAttempts) {
    return "PIN attempts left must be 0 to 3";
  }
  if (s.pukAttemptsLeft < 0 || s.pukAttemptsLeft > SimSecurity::kPukAttempts) {
    return "PUK attempts left must be 0 to 10";
  }
  if ((s.lock == SimLock::kBlocked) != (s.pukAttemptsLeft == 0)) {
    return "a SIM is blocked exactly when no PUK attempt is left";
  }
  if (s.lock != SimLock::kBlocked &&
      (s.lock == SimLock::kPukRequired) != (s.pinAttemptsLeft == 0)) {
    return "a SIM wants its PUK exactly when no PIN attempt is left";
  }
  if (s.lock == SimLock::kPinRequired && !s.pinProtected) {
    return "a SIM without PIN protection does not wait for its PIN";
  }
  return std::string();
}

// Needs at least one attempt left, which holds in the two states that callers let through, ready
// and PIN required. From 3, wrong PINs count 2, 1, 0, and the last one sets the PUK lock; a right
// PIN in between brings the count back to 3.
bool SimCard::VerifyPin(const std::string& pin) {
  if (pin == security_.pin) {
    security_.pinAttemptsLeft = SimSecurity::kPinAttempts;
    return true;
  }
  if (--security_.pinAttemptsLeft == 0) {
    security_.lock = SimLock::kPukRequired;
  }
  return false;
}

int SimCard::Unlock(const std::string& pin) {
  switch (security_.lock) {
    case SimLock::kReady:
      return kSimUnchanged;
    case SimLock::kPukRequired:
      return kSimNotAllowedNow;
    case SimLock::kBlocked:
      return kSimBlocked;
    case SimLock::kPinRequired:
      break;
  }
  if (!modemservice::IsPinShape(pin)) {
    return kSimMalformedCode;
  }
  if (!VerifyPin(pin)) {
    return kSimWrongPin;
  }
  security_.lock = SimLock::kReady;
  return kSimDone;
}

int SimCard::SetPin(const std::string& currentPin, const std::string& newPin, bool protect) {
  switch (security_.lock) {
    case SimLock::kReady:
      break;
    case SimLock::kBlocked:
      return kSimBlocked;
    case SimLock::kPinRequired:
    case SimLock::kPukRequired:
      return kSimNotAllowedNow;
  }
  const bool changesPin = protect && !newPin.empty();
  if (!modemservice::IsPinShape(currentPin) || (changesPin && !modemservice::IsPinShape(newPin))) {
    return kSimMalformedCode;
  }
  if (!VerifyPin(currentPin)) {
    return kSimWrongPin;
  }
  if (protect == security_.pinProtected && (!changesPin || newPin == security_.pin)) {
    return kSimUnchanged;
  }
  security_.pinProtected = protect;
  if (changesPin) {
    security_.pin = newPin;
  }
  return kSimDone;
}

int SimCard::UnlockWithPuk(const std::string& puk, const std::string& newPin) {
  if (security_.lock == SimLock::kBlocked) {
    return kSimBlocked;
  }
  if (!modemservice::IsPukShape(puk) || !modemservice::IsPinShape(newPin)) {
    return kSimMalformedCode;
  }
  if (puk != security_.puk) {
    if (--security_.pukAttemptsLeft == 0) {
      security_.lock = SimLock::kBlocked;
    }
    return kSimWrongPuk;
  }
  // A card unblocked with its PUK has its PIN protection on again.
  security_.pin = newPin;
  security_.pinProtected = true;
  security_.lock = SimLock::kReady;
  security_.pinAttemptsLeft = SimSecurity::kPinAttempts;
  security_.pukAttemptsLeft = SimSecurity::kPukAttempts;
  return kSimDone;
}

}  // namespace modemsim
