#include "discovery.h"

#include <string>
#include <string_view>
#include <utility>

#include "hosterror.h"
#include "methodcall.h"
#include "openrpcdocument.h"

namespace webapihost {
namespace {

struct ApiDocument {
  const char* api;
  std::string_view text;
};

const ApiDocument kApiDocuments[] = {{"TALU.Core.Network.USBModem", kUSBModemOpenRpc}};

}  // namespace

Json::Value DiscoveryDocument(const ServedMethods& table) {
  for (const Json::Value& api : table.Describe()) {
    for (const ApiDocument& document : kApiDocuments) {
      if (api["api"].asString() != document.api) {
        continue;
      }
      Json::Value parsed;
      if (!ParseJson(document.text, parsed) || !parsed.isObject()) {
        throw HostError(std::string("the built-in OpenRPC document of ") + document.api +
                        " is not a JSON object");
      }
      return parsed;
    }
  }
  return Json::Value();
}

Dispatcher DiscoveringDispatcher(const ServedMethods& table, Json::Value document,
                                 RequestLog* log) {
  return [&table, document = std::move(document), log](const RequestName& request,
                                                       Json::Value params) {
    if (request.method == kDiscoverMethod && !document.isNull()) {
      return CallOutcome{CallOutcome::Kind::kSuccess, 0, document};
    }
    return CallByName(table, request, std::move(params), log);
  };
}

}  // namespace webapihost
