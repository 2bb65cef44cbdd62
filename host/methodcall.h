// One call of a module's method function, as the host framework makes it.
#pragma once

#include <json/value.h>

#include <string>

#include "requestlog.h"
#include "servedmethods.h"

namespace webapihost {

struct CallOutcome {
  enum class Kind {
    kSuccess,        // data is the success data
    kModuleError,    // code and data are the module's error answer
    kUnknownMethod,  // no row serves the method
    kInternal,       // the function threw, or did not answer exactly once
  };
  Kind kind;
  int code;
  Json::Value data;
};

// Calls the row's function with the parameters (a JSON object) and reads its one answer back.
// An exception of the function is caught and its text logged, never the parameters. The lines
// written to syslog meanwhile are kept in `log`, where it is given, under `requestName`.
CallOutcome CallMethod(const MethodRow& row, Json::Value params, RequestLog* log,
                       const RequestName& requestName);

// Calls the row of the request's JSON-RPC method name "API.method", if the table has one.
CallOutcome CallByName(const ServedMethods& table, const RequestName& request, Json::Value params,
                       RequestLog* log);

}  // namespace webapihost
