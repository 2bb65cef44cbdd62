// Connecting a modem with its stored profile and disconnecting it, through ModemManager's
// Simple interface; the bearers that either leaves disconnected are deleted.
#pragma once

#include <string>

namespace mmservice {

// 1 when connected (also when it already was), else 0 with its line.
int Connect(const std::string& id);
// 1 when disconnected, 0 with its line where it was not connected or could not be.
int Disconnect(const std::string& id);

}  // namespace mmservice
