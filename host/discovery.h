// "rpc.discover", OpenRPC's method with which a client asks for the description of the API.
#pragma once

#include <json/value.h>

#include "servedmethods.h"

namespace webapihost {

constexpr const char* kDiscoverMethod = "rpc.discover";

// The OpenRPC document that rpc.discover answers for the loaded modules: the USB modem API's
// (webapi/openrpc.json, built in) where a module serves that API, else null.
Json::Value DiscoveryDocument(const ServedMethods& table);

// Adds rpc.discover to the table, answering DiscoveryDocument, where that is not null.
void AddDiscovery(ServedMethods& table);

}  // namespace webapihost
