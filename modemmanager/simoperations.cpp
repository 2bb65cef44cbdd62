#include "simoperations.h"

#include <vector>

#include "dbuscall.h"
#include "errorstatus.h"
#include "failurelog.h"
#include "modemview.h"
#include "simcodes.h"

namespace mmservice {

namespace {

constexpr const char* kSimInterface = "org.freedesktop.ModemManager1.Sim";

using modemservice::IsPinShape;
using modemservice::IsPukShape;

struct SimOutcome {
  SimStatus status;
  // Why, for the log, where it failed; never a code it was given.
  std::string reason;
};

SimOutcome Refused(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::kNotRunning:
      return {kSimNoModemManager, failure.reason};
    case Failure::Kind::kNoSuchModem:
      return {kSimNoSuchModem, failure.reason};
    case Failure::Kind::kNone:
    case Failure::Kind::kOther:
      break;
  }
  return {kSimOtherFailure, failure.reason};
}

// Unlocked, and initialised far enough that its PIN protection is known again.
bool Unlocked(const ModemView& now) {
  return now.lock == MM_MODEM_LOCK_NONE && now.state > MM_MODEM_STATE_LOCKED;
}

// An unlocked modem is enabled, as NetworkManager does, so that it registers at once; the unlock
// is done whether or not it does.
void EnableUnlocked(const std::string& id, const ModemView& view) {
  SettleView(id, Unlocked);
  const CallAnswer answer = CallModemManager(view.connection.get(), view.path, kModemInterface,
                                             "Enable", g_variant_new("(b)", TRUE), kCallTimeoutMs);
  if (answer.ok) {
    SettleView(id, [](const ModemView& now) { return now.registered; });
  }
}

// The status of ModemManager's answer to an operation given a code; after a wrong code, waits
// until the attempts left show it.
SimOutcome Answered(const std::string& id, const CallAnswer& answer, SimStatus wrongCode,
                    const ModemView& before) {
  if (answer.ok) {
    return {kSimDone, ""};
  }
  const SimStatus status = SimStatusOfError(answer.errorName, wrongCode);
  if (status == wrongCode) {
    SettleView(id, [&](const ModemView& now) {
      return now.pinLeft != before.pinLeft || now.pukLeft != before.pukLeft ||
             now.lock != before.lock;
    });
  }
  return {status, answer.reason};
}

CallAnswer CallSim(const ModemView& view, const char* method, GVariant* parameters,
                   Clock::time_point deadline) {
  return CallModemManager(view.connection.get(), view.simPath, kSimInterface, method, parameters,
                          MillisecondsLeft(deadline));
}

SimOutcome PinUnlocked(const std::string& id, const std::string& pin) {
  if (!IsPinShape(pin)) {
    return {kSimMalformedCode, "a PIN has 4 to 8 digits"};
  }
  const Clock::time_point deadline = After(kCallTimeoutMs);
  const auto [view, failure] = ReadView(id, deadline);
  if (failure.Failed()) {
    return Refused(failure);
  }
  switch (view.lock) {
    case MM_MODEM_LOCK_NONE:
      return {kSimUnchanged, ""};
    case MM_MODEM_LOCK_SIM_PIN:
      break;
    default:
      return view.pukLeft == 0 ? SimOutcome{kSimBlocked, "the SIM is blocked"}
                               : SimOutcome{kSimNotAllowedNow, "the SIM does not ask for its PIN"};
  }
  const CallAnswer answer = CallSim(view, "SendPin", g_variant_new("(s)", pin.c_str()), deadline);
  if (answer.ok) {
    EnableUnlocked(id, view);
  }
  return Answered(id, answer, kSimWrongPin, view);
}

SimOutcome PinChanged(const std::string& id, const std::string& currentPin,
                      const std::string& newPin, bool enable) {
  if (!IsPinShape(currentPin) || (!newPin.empty() && !IsPinShape(newPin))) {
    return {kSimMalformedCode, "a PIN has 4 to 8 digits"};
  }
  const Clock::time_point deadline = After(kCallTimeoutMs);
  const auto [view, failure] = ReadView(id, deadline);
  if (failure.Failed()) {
    return Refused(failure);
  }
  if (view.lock != MM_MODEM_LOCK_NONE) {
    return {kSimNotAllowedNow, "the SIM is locked"};
  }
  SimOutcome outcome{kSimUnchanged, ""};
  if (enable != view.pinProtected) {
    const CallAnswer answer =
        CallSim(view, "EnablePin", g_variant_new("(sb)", currentPin.c_str(), enable ? TRUE : FALSE),
                deadline);
    if (answer.ok) {
      SettleView(id, [&](const ModemView& now) { return now.pinProtected == enable; });
    }
    outcome = Answered(id, answer, kSimWrongPin, view);
    if (outcome.status != kSimDone) {
      return outcome;
    }
  }
  if (enable && !newPin.empty() && newPin != currentPin) {
    const CallAnswer answer = CallSim(
        view, "ChangePin", g_variant_new("(ss)", currentPin.c_str(), newPin.c_str()), deadline);
    outcome = Answered(id, answer, kSimWrongPin, view);
  }
  return outcome;
}

SimOutcome PukUnlocked(const std::string& id, const std::string& puk, const std::string& newPin) {
  if (!IsPukShape(puk) || !IsPinShape(newPin)) {
    return {kSimMalformedCode, "a PUK has 8 digits and a PIN 4 to 8"};
  }
  const Clock::time_point deadline = After(kCallTimeoutMs);
  const auto [view, failure] = ReadView(id, deadline);
  if (failure.Failed()) {
    return Refused(failure);
  }
  if (view.pukLeft == 0) {
    return {kSimBlocked, "the SIM is blocked"};
  }
  // ModemManager takes a PUK only from a SIM that asks for it.
  if (view.lock != MM_MODEM_LOCK_SIM_PUK) {
    return {kSimNotAllowedNow, "the SIM does not ask for its PUK"};
  }
  const CallAnswer answer =
      CallSim(view, "SendPuk", g_variant_new("(ss)", puk.c_str(), newPin.c_str()), deadline);
  if (answer.ok) {
    EnableUnlocked(id, view);
  }
  return Answered(id, answer, kSimWrongPuk, view);
}

// A SIM function's status, with the failure's line.
int Logged(const char* function, const std::string& id, const SimOutcome& outcome,
           const std::vector<std::string>& secrets) {
  if (outcome.status != kSimDone && outcome.status != kSimUnchanged) {
    LogFailure(function, id, outcome.reason, secrets);
  }
  return outcome.status;
}

}  // namespace

int UnlockSim(const std::string& id, const std::string& pin) {
  return Logged("UnlockSIM", id, PinUnlocked(id, pin), {pin});
}

int SetPin(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable) {
  return Logged("SetPIN", id, PinChanged(id, currentPin, newPin, enable), {currentPin, newPin});
}

int UnlockWithPuk(const std::string& id, const std::string& puk, const std::string& newPin) {
  return Logged("UnlockPIN", id, PukUnlocked(id, puk, newPin), {puk, newPin});
}

}  // namespace mmservice
