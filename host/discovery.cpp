#include "discovery.h"

#include <string>
#include <string_view>
#include <utility>

#include "hosterror.h"
#include "jsonrpc.h"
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
  // The first described API with a built-in document decides; later ones are not looked at.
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

void AddDiscovery(ServedMethods& table) {
  Json::Value document = DiscoveryDocument(table);
  if (!document.isNull()) {
    table.AddAnswer(kDiscoverMethod, std::move(document));
  }
}

}  // namespace webapihost
