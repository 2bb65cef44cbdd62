// One D-Bus method call to ModemManager, or to NetworkManager, from any thread, on the client's
// connection.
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

// A service on the bus, and its name for the log.
struct Service {
  const char* busName;
  const char* name;
};
inline constexpr Service kModemManager{"org.freedesktop.ModemManager1", "ModemManager"};
inline constexpr Service kNetworkManager{"org.freedesktop.NetworkManager", "NetworkManager"};

// Calls `method` of `interfaceName` on the service's object `path`, waiting at most `timeoutMs`;
// takes `parameters` when it is floating. The reply, for the caller to drop, or null and why in
// `answer`.
GVariant* CallService(GDBusConnection* connection, const Service& service, const std::string& path,
                      const char* interfaceName, const char* method, GVariant* parameters,
                      int timeoutMs, CallAnswer* answer);

// CallService on ModemManager, without its reply.
CallAnswer CallModemManager(GDBusConnection* connection, const std::string& path,
                            const char* interfaceName, const char* method, GVariant* parameters,
                            int timeoutMs);

}  // namespace mmservice
