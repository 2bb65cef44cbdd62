// The JSON texts of a modem and its SIM, in the words both libraries answer with (answerwords.h).
#pragma once

#include <string>

#include "client.h"
#include "compacttext.h"
#include "profile.h"

namespace mmservice {

// `address` is the connected bearer's.
std::string ModemDataText(MMObject* object, const modemservice::Profile& profile,
                          const std::string& address);
std::string SimDataText(MMObject* object, MMSim* sim);
// The address of a connected bearer, empty for one that is not.
std::string BearerAddress(MMBearer* bearer);

// PIN protection as ModemManager knows it from the modem's facility locks; a SIM that asks for
// its PIN is protected.
bool PinProtected(MMObject* object);
// The attempts left of `lock` (PIN or PUK), -1 when ModemManager does not know them.
int AttemptsLeft(MMModem* modem, MMModemLock lock);

}  // namespace mmservice
