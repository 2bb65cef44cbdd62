// One D-Bus method call to ModemManager, from any thread, on the client's connection.
#pragma once

#include <gio/gio.h>

#include <string>

namespace mmservice {

struct CallAnswer {
  bool ok = false;
  // ModemManager's or the bus's D-Bus error name; empty for a failure of this side's own (a
  // timeout).
  std::string errorName;
  // Why it failed, for the log: the error name and ModemManager's message, or the timeout.
  std::string reason;
};

// Calls `method` of `interfaceName` on ModemManager's object `path`, waiting at most
// `timeoutMs`; takes `parameters` when it is floating.
CallAnswer CallModemManager(GDBusConnection* connection, const std::string& path,
                            const char* interfaceName, const char* method, GVariant* parameters,
                            int timeoutMs);

}  // namespace mmservice
