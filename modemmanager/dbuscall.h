// One D-Bus method call to ModemManager, from any thread, on the client's connection.
#pragma once

#include <gio/gio.h>

#include <string>

namespace mmservice {

// The interface of a modem's own methods (Enable, DeleteBearer), which more than one caller calls.
inline constexpr char kModemInterface[] = "org.freedesktop.ModemManager1.Modem";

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
