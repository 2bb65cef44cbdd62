// The JSON texts of a modem and its SIM, in the simulator's shape where the meaning is the same.
#pragma once

#include <string>

#include "compacttext.h"
#include "profile.h"
#include "session.h"

namespace mmservice {

std::string ModemDataText(MMObject* object, const modemservice::Profile& profile);
// Empty when the modem has no SIM.
std::string SimDataText(MMObject* object);

// PIN protection as ModemManager knows it from the modem's facility locks; a SIM that asks for
// its PIN is protected.
bool PinProtected(MMObject* object);
// The attempts left of `lock` (PIN or PUK), -1 when ModemManager does not know them.
int AttemptsLeft(MMModem* modem, MMModemLock lock);

}  // namespace mmservice
