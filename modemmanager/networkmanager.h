// Where NetworkManager runs and manages a modem, a connect and a disconnect go through it: it owns
// the modem's connection and its data path, and a connect made around it would fight it.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <string>

#include "profile.h"

namespace mmservice {

// NetworkManager's device of the modem at ModemManager's object `modemPath`, where NetworkManager
// is on the bus and manages it; else empty.
std::string NetworkManagerDevice(GDBusConnection* connection, const std::string& modemPath);

// The settings (a{sa{sv}}, floating) of the connection that a connect of the modem `id` adds:
// a mobile broadband one with the profile's APN, login, authentication, IP type, roaming and MTU.
GVariant* NetworkManagerSettings(const std::string& id, const modemservice::Profile& profile);

// Adds the connection, kept in NetworkManager's memory only and gone once it deactivates, and
// activates it on `device`, waiting until it is up by `deadline`. Empty where it is, else why
// not (NetworkManager takes it down again).
std::string ConnectThroughNetworkManager(GDBusConnection* connection, const std::string& device,
                                         const std::string& id,
                                         const modemservice::Profile& profile,
                                         std::chrono::steady_clock::time_point deadline);

// Deactivates the device's active connection. Empty where it did, else why not.
std::string DisconnectThroughNetworkManager(GDBusConnection* connection, const std::string& device);

}  // namespace mmservice
