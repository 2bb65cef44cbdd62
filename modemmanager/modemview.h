// One view of a modem: what the library's functions need to know of it, as ModemManager's
// properties show it now.
#pragma once

#include <functional>
#include <string>

#include "client.h"

namespace mmservice {

struct ModemView {
  bool found = false;
  MMModemState state = MM_MODEM_STATE_UNKNOWN;
  MMModemLock lock = MM_MODEM_LOCK_UNKNOWN;
  int pinLeft = -1;
  int pukLeft = -1;
  bool pinProtected = false;
  // Registered, and its operator's code and name read.
  bool registered = false;
  std::string path;
  std::string simPath;
  ObjectRef<GDBusConnection> connection;
};

// On the client thread.
ModemView Viewed(Cache& cache, const std::string& id);

// A modem's view, or why it could not be read.
struct ViewRead {
  ModemView view;
  Failure failure;
};

// The modem `id` as it is now, read within `deadline`; a modem that is not there fails too.
ViewRead ReadView(const std::string& id, Clock::time_point deadline);

// Waits, at most kSettleTimeoutMs, until the modem's view shows what `shows` looks for.
void SettleView(const std::string& id, const std::function<bool(const ModemView&)>& shows);

// Runs `read` with the modem of `id` on the client thread, again while it answers false; logs
// for `function` and answers false where it cannot.
bool WithModem(const char* function, const std::string& id,
               const std::function<bool(Cache&, MMObject*)>& read,
               Clock::time_point deadline = After(kCallTimeoutMs));

// Whether ModemManager has the modem `id`; logs for `function` and answers false where it has
// not, or cannot tell.
bool ModemIsThere(const char* function, const std::string& id);

}  // namespace mmservice
