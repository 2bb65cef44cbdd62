// A modem's data and its SIM's data as JSON texts, written from ModemManager's objects in the
// words both libraries answer with (answerwords.h), and the facts of those objects they tell.
#pragma once

#include <string>

#include "client.h"
#include "compacttext.h"
#include "profile.h"

namespace mmservice {

// What a bearer tells of its connection: the APN it was connected with and its address (none
// for PPP, whose address pppd gets).
struct BearerConnection {
  bool connected = false;
  std::string apn;
  std::string address;
};
BearerConnection ConnectionOf(MMBearer* bearer);

// While connected, the APN and address shown are the connected bearer's, which a profile
// changed since or another client's connect can make differ from the stored profile's.
std::string ModemDataText(MMObject* object, const modemservice::Profile& profile,
                          const BearerConnection& bearer);
std::string SimDataText(MMObject* object, MMSim* sim);

// PIN protection as ModemManager knows it from the modem's facility locks; a SIM that asks for
// its PIN is protected.
bool PinProtected(MMObject* object);
// The attempts left of `lock` (PIN or PUK), -1 when ModemManager does not know them.
int AttemptsLeft(MMModem* modem, MMModemLock lock);

}  // namespace mmservice
