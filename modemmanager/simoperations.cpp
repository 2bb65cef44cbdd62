#include "simoperations.h"

#include "client.h"
#include "errorstatus.h"
#include "methodcall.h"
#include "modemtexts.h"
#include "simcodes.h"

namespace mmservice {

namespace {

constexpr const char* kSimInterface = "org.freedesktop.ModemManager1.Sim";
constexpr const char* kModemInterface = "org.freedesktop.ModemManager1.Modem";

using modemservice::IsPinShape;
using modemservice::IsPukShape;

// What a SIM operation needs to know of the modem, as ModemManager's properties show it.
struct SimView {
  bool found = false;
  MMModemLock lock = MM_MODEM_LOCK_UNKNOWN;
  MMModemState state = MM_MODEM_STATE_UNKNOWN;
  int pinLeft = -1;
  int pukLeft = -1;
  bool pinProtected = false;
  // Registered, and its operator's code and name read.
  bool registered = false;
  std::string simPath;
  std::string modemPath;
  ObjectRef<GDBusConnection> connection;
};

SimView Viewed(Cache& cache, const std::string& id) {
  SimView view;
  ObjectRef<MMObject> object = cache.Find(id);
  if (!object) {
    return view;
  }
  ObjectRef<MMModem> modem(mm_object_get_modem(object.get()));
  view.found = true;
  view.lock = mm_modem_get_unlock_required(modem.get());
  view.state = mm_modem_get_state(modem.get());
  view.pinLeft = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PIN);
  view.pukLeft = AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PUK);
  view.pinProtected = PinProtected(object.get());
  ObjectRef<MMModem3gpp> modem3gpp(mm_object_get_modem_3gpp(object.get()));
  view.registered = view.state >= MM_MODEM_STATE_REGISTERED && modem3gpp &&
                    mm_modem_3gpp_get_operator_code(modem3gpp.get()) != nullptr &&
                    mm_modem_3gpp_get_operator_name(modem3gpp.get()) != nullptr;
  const char* sim = mm_modem_get_sim_path(modem.get());
  view.simPath = sim != nullptr ? sim : "";
  view.modemPath = g_dbus_object_get_object_path(G_DBUS_OBJECT(object.get()));
  view.connection = cache.Connection();
  return view;
}

// The modem `id` as it is now; `why` says what kept it from being read.
SimView ReadView(const std::string& id, Clock::time_point deadline, std::string* why) {
  SimView view;
  *why = OnClientThread(
      [&](Cache& cache) {
        view = Viewed(cache, id);
        return true;
      },
      deadline);
  if (why->empty() && !view.found) {
    *why = kNoSuchModem;
  }
  return view;
}

SimOutcome Refused(const std::string& why) {
  if (why == kNotRunning) {
    return {kSimNoModemManager, why};
  }
  return {why == kNoSuchModem ? kSimNoSuchModem : kSimOtherFailure, why};
}

// Waits, within its bound, until the modem shows what `shows` looks for.
template <typename Shows>
void SettleSim(const std::string& id, Shows shows) {
  Settle([&](Cache& cache) { return shows(Viewed(cache, id)); });
}

// Unlocked, and initialised far enough that its PIN protection is known again.
bool Unlocked(const SimView& now) {
  return now.lock == MM_MODEM_LOCK_NONE && now.state > MM_MODEM_STATE_LOCKED;
}

// An unlocked modem is enabled, as NetworkManager does, so that it registers at once; the unlock
// is done whether or not it does.
void EnableUnlocked(const std::string& id, const SimView& view) {
  SettleSim(id, Unlocked);
  const CallAnswer answer = CallModemManager(view.connection.get(), view.modemPath, kModemInterface,
                                             "Enable", g_variant_new("(b)", TRUE), kCallTimeoutMs);
  if (answer.ok) {
    SettleSim(id, [](const SimView& now) { return now.registered; });
  }
}

// The status of ModemManager's answer to an operation given a code; after a wrong code, waits
// until the attempts left show it.
SimOutcome Answered(const std::string& id, const CallAnswer& answer, SimStatus wrongCode,
                    const SimView& before) {
  if (answer.ok) {
    return {kSimDone, ""};
  }
  const SimStatus status = SimStatusOfError(answer.errorName, wrongCode);
  if (status == wrongCode) {
    SettleSim(id, [&](const SimView& now) {
      return now.pinLeft != before.pinLeft || now.pukLeft != before.pukLeft ||
             now.lock != before.lock;
    });
  }
  return {status, answer.reason};
}

CallAnswer CallSim(const SimView& view, const char* method, GVariant* parameters,
                   Clock::time_point deadline) {
  return CallModemManager(view.connection.get(), view.simPath, kSimInterface, method, parameters,
                          MillisecondsLeft(deadline));
}

}  // namespace

SimOutcome UnlockWithPin(const std::string& id, const std::string& pin) {
  if (!IsPinShape(pin)) {
    return {kSimMalformedCode, "a PIN has 4 to 8 digits"};
  }
  const Clock::time_point deadline = After(kCallTimeoutMs);
  std::string why;
  const SimView view = ReadView(id, deadline, &why);
  if (!why.empty()) {
    return Refused(why);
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

SimOutcome ChangePinSettings(const std::string& id, const std::string& currentPin,
                             const std::string& newPin, bool enable) {
  if (!IsPinShape(currentPin) || (!newPin.empty() && !IsPinShape(newPin))) {
    return {kSimMalformedCode, "a PIN has 4 to 8 digits"};
  }
  const Clock::time_point deadline = After(kCallTimeoutMs);
  std::string why;
  const SimView view = ReadView(id, deadline, &why);
  if (!why.empty()) {
    return Refused(why);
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
      SettleSim(id, [&](const SimView& now) { return now.pinProtected == enable; });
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

SimOutcome UnlockWithPuk(const std::string& id, const std::string& puk, const std::string& newPin) {
  if (!IsPukShape(puk) || !IsPinShape(newPin)) {
    return {kSimMalformedCode, "a PUK has 8 digits and a PIN 4 to 8"};
  }
  const Clock::time_point deadline = After(kCallTimeoutMs);
  std::string why;
  const SimView view = ReadView(id, deadline, &why);
  if (!why.empty()) {
    return Refused(why);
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

}  // namespace mmservice
