#include "simoperations.h"

#include "modemtexts.h"
#include "simcodes.h"

namespace mmservice {

namespace {

struct ErrorStatus {
  GQuark (*domain)();
  int code;
  SimStatus status;
};

// ModemManager's answers; `kSimWrongPin` stands for the code the operation was given.
const ErrorStatus kErrorStatuses[] = {
    {mm_mobile_equipment_error_quark, MM_MOBILE_EQUIPMENT_ERROR_INCORRECT_PASSWORD, kSimWrongPin},
    {mm_mobile_equipment_error_quark, MM_MOBILE_EQUIPMENT_ERROR_SIM_PUK, kSimNotAllowedNow},
    {mm_mobile_equipment_error_quark, MM_MOBILE_EQUIPMENT_ERROR_SIM_PIN, kSimNotAllowedNow},
    {mm_mobile_equipment_error_quark, MM_MOBILE_EQUIPMENT_ERROR_SIM_FAILURE, kSimBlocked},
    {mm_mobile_equipment_error_quark, MM_MOBILE_EQUIPMENT_ERROR_SIM_WRONG, kSimBlocked},
    {mm_mobile_equipment_error_quark, MM_MOBILE_EQUIPMENT_ERROR_SIM_BUSY, kSimBusy},
    {mm_core_error_quark, MM_CORE_ERROR_IN_PROGRESS, kSimBusy},
    {mm_core_error_quark, MM_CORE_ERROR_RETRY, kSimBusy},
    {mm_core_error_quark, MM_CORE_ERROR_WRONG_STATE, kSimNotAllowedNow},
    {mm_core_error_quark, MM_CORE_ERROR_WRONG_SIM_STATE, kSimNotAllowedNow},
};

// The status of an operation that ModemManager answered with `error` (none: done).
SimStatus Answered(GError* error, SimStatus wrongCode) {
  if (error == nullptr) {
    return kSimDone;
  }
  SimStatus status = kSimOtherFailure;
  for (const ErrorStatus& entry : kErrorStatuses) {
    if (g_error_matches(error, entry.domain(), entry.code)) {
      status = entry.status == kSimWrongPin ? wrongCode : entry.status;
      break;
    }
  }
  g_error_free(error);
  return status;
}

ObjectRef<MMSim> SimOf(MMModem* modem) {
  return ObjectRef<MMSim>(Bounded(mm_modem_get_sim_sync(modem, nullptr, nullptr)));
}

}  // namespace

SimStatus UnlockWithPin(MMObject* object, const std::string& pin) {
  if (!modemservice::IsPinShape(pin)) {
    return kSimMalformedCode;
  }
  ObjectRef<MMModem> modem(Bounded(mm_object_get_modem(object)));
  switch (mm_modem_get_unlock_required(modem.get())) {
    case MM_MODEM_LOCK_NONE:
      return kSimUnchanged;
    case MM_MODEM_LOCK_SIM_PIN:
      break;
    default:
      return AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PUK) == 0 ? kSimBlocked
                                                                   : kSimNotAllowedNow;
  }
  ObjectRef<MMSim> sim = SimOf(modem.get());
  if (!sim) {
    return kSimOtherFailure;
  }
  GError* error = nullptr;
  mm_sim_send_pin_sync(sim.get(), pin.c_str(), nullptr, &error);
  return Answered(error, kSimWrongPin);
}

SimStatus ChangePinSettings(MMObject* object, const std::string& currentPin,
                            const std::string& newPin, bool enable) {
  if (!modemservice::IsPinShape(currentPin) ||
      (!newPin.empty() && !modemservice::IsPinShape(newPin))) {
    return kSimMalformedCode;
  }
  ObjectRef<MMModem> modem(Bounded(mm_object_get_modem(object)));
  if (mm_modem_get_unlock_required(modem.get()) != MM_MODEM_LOCK_NONE) {
    return kSimNotAllowedNow;
  }
  ObjectRef<MMSim> sim = SimOf(modem.get());
  if (!sim) {
    return kSimOtherFailure;
  }
  SimStatus status = kSimUnchanged;
  GError* error = nullptr;
  if (enable != PinProtected(object)) {
    if (enable) {
      mm_sim_enable_pin_sync(sim.get(), currentPin.c_str(), nullptr, &error);
    } else {
      mm_sim_disable_pin_sync(sim.get(), currentPin.c_str(), nullptr, &error);
    }
    status = Answered(error, kSimWrongPin);
    if (status != kSimDone) {
      return status;
    }
  }
  if (enable && !newPin.empty() && newPin != currentPin) {
    mm_sim_change_pin_sync(sim.get(), currentPin.c_str(), newPin.c_str(), nullptr, &error);
    status = Answered(error, kSimWrongPin);
  }
  return status;
}

SimStatus UnlockWithPuk(MMObject* object, const std::string& puk, const std::string& newPin) {
  if (!modemservice::IsPukShape(puk) || !modemservice::IsPinShape(newPin)) {
    return kSimMalformedCode;
  }
  ObjectRef<MMModem> modem(Bounded(mm_object_get_modem(object)));
  if (AttemptsLeft(modem.get(), MM_MODEM_LOCK_SIM_PUK) == 0) {
    return kSimBlocked;
  }
  // ModemManager takes a PUK only from a SIM that asks for it.
  if (mm_modem_get_unlock_required(modem.get()) != MM_MODEM_LOCK_SIM_PUK) {
    return kSimNotAllowedNow;
  }
  ObjectRef<MMSim> sim = SimOf(modem.get());
  if (!sim) {
    return kSimOtherFailure;
  }
  GError* error = nullptr;
  mm_sim_send_puk_sync(sim.get(), puk.c_str(), newPin.c_str(), nullptr, &error);
  return Answered(error, kSimWrongPuk);
}

}  // namespace mmservice
