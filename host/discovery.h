// "rpc.discover", OpenRPC's method with which a client asks for the description of the API.
#pragma once

#include <json/value.h>

#include "jsonrpc.h"
#include "requestlog.h"
#include "servedmethods.h"

namespace webapihost {

constexpr const char* kDiscoverMethod = "rpc.discover";

// The OpenRPC document that rpc.discover answers for the loaded modules: the USB modem API's
// (webapi/openrpc.json, built in) where a module serves that API, else null.
Json::Value DiscoveryDocument(const ServedMethods& table);

// Serves the table's methods and, where `document` is not null, rpc.discover with it. The lines
// that the methods write to syslog are kept in `log`, where it is given.
Dispatcher DiscoveringDispatcher(const ServedMethods& table, Json::Value document, RequestLog* log);

}  // namespace webapihost
