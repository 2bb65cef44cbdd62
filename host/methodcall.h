// One call of a module's method function, as the host framework makes it.
#pragma once

#include <json/value.h>

#include <string>

#include "calloutcome.h"
#include "requestlog.h"
#include "servedmethods.h"

namespace webapihost {

// Calls the row's function with the parameters (a JSON object) and reads its one answer back.
// An exception of the function is caught and its text logged, never the parameters. The lines
// written to syslog meanwhile are kept in `log`, where it is given, under `requestName`.
CallOutcome CallMethod(const MethodRow& row, Json::Value params, RequestLog* log,
                       const RequestName& requestName);

// Calls the row of the request's JSON-RPC method name "API.method", if the table has one.
CallOutcome CallByName(const ServedMethods& table, const RequestName& request, Json::Value params,
                       RequestLog* log);

}  // namespace webapihost
