// The USB modem API's OpenRPC document, webapi/openrpc.json as the build found it.
#pragma once

#include <string_view>

namespace webapihost {

extern const std::string_view kUSBModemOpenRpc;

}  // namespace webapihost
