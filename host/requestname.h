// A request as a body carries it, as far as the host names it in its log.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <optional>
#include <string>

namespace webapihost {

// The JSON-RPC method and id (none for a notification), and the place in a batch.
struct RequestName {
  std::string method;
  std::optional<Json::Value> id;
  std::optional<std::size_t> batchEntry;
};

}  // namespace webapihost
