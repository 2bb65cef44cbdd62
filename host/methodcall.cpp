#include "methodcall.h"

#include <syslog.h>

#include <exception>
#include <utility>

#include "hostframework/hostcall.h"

namespace webapihost {
namespace {

CallOutcome Internal() { return CallOutcome{CallOutcome::Kind::kInternal, 0, Json::Value()}; }

void LogFault(const MethodRow& row, const char* fault) {
  syslog(LOG_ERR, "webapi-host: %s.%s %s", row.api.c_str(), row.method.c_str(), fault);
}

}  // namespace

CallOutcome CallMethod(const MethodRow& row, Json::Value params, RequestLog* log,
                       const RequestName& requestName) {
  hostframework::Request request(std::move(params));
  hostframework::Response response;
  // Where the method runs, so that it holds on whichever thread calls the method.
  const RecordingScope recording(log, requestName);
  try {
    row.function(&request, &response);
  } catch (const std::exception& error) {
    syslog(LOG_ERR, "webapi-host: %s.%s threw: %s", row.api.c_str(), row.method.c_str(),
           error.what());
    return Internal();
  } catch (...) {
    LogFault(row, "threw something that is not a std::exception");
    return Internal();
  }
  if (response.answers() != 1) {
    LogFault(row, response.answers() == 0 ? "set no answer" : "answered more than once");
    return Internal();
  }
  if (response.outcome() == hostframework::Response::Outcome::kSuccess) {
    return CallOutcome{CallOutcome::Kind::kSuccess, 0, response.TakeData()};
  }
  return CallOutcome{CallOutcome::Kind::kModuleError, response.code(), response.TakeData()};
}

CallOutcome CallByName(const ServedMethods& table, const RequestName& request, Json::Value params,
                       RequestLog* log) {
  const MethodRow* row = table.Find(request.method);
  if (row == nullptr) {
    return CallOutcome{CallOutcome::Kind::kUnknownMethod, 0, Json::Value()};
  }
  if (row->function == nullptr) {
    return CallOutcome{CallOutcome::Kind::kSuccess, 0, row->result};
  }
  return CallMethod(*row, std::move(params), log, request);
}

}  // namespace webapihost
