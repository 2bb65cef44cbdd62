// Connecting a modem with its stored profile and disconnecting it, through ModemManager's
// Simple interface, the bearer's data path brought up after it and taken down before it; the
// bearers that either leaves disconnected are deleted.
#pragma once

#include <string>

namespace mmservice {

// 1 when connected with its data path up (also when it already was), else 0 with its line and
// nothing left up.
int Connect(const std::string& id);
// 1 when disconnected, 0 with its line where it was not connected or could not be.
int Disconnect(const std::string& id);

}  // namespace mmservice
