// Every (API, method) pair that the loaded modules serve, found by its JSON-RPC name.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "talu/webapi.h"

namespace webapihost {

using MethodFunction = void (*)(TALU::APIRequest*, TALU::APIResponse*);

struct MethodRow {
  std::string api;
  std::string method;
  std::int32_t number;
  MethodFunction function;  // null for a row of the host's own
  Json::Value result{};     // a row of the host's own: what it answers every time
};

class ServedMethods {
 public:
  // A table is read only this far looking for its end row.
  static constexpr std::size_t kMaxRows = 4096;
  static constexpr std::size_t kMaxNameLength = 256;

  // Adds a module's rows up to its all-zero row. Throws HostError, adding nothing, for a table
  // without an end row within kMaxRows, an incomplete row or a pair that is served already.
  void AddRows(const APIMethodEntry* rows, const std::string& origin);

  // A method of the host's own (rpc.discover) that answers `result` every time, in place of a
  // module's of that name; it is no API of a module, and Describe leaves it out.
  void AddAnswer(const std::string& rpcName, Json::Value result);

  // The row of "API.method", or null.
  const MethodRow* Find(const std::string& rpcName) const;

  // [{"api": NAME, "methods": [{"method": NAME, "number": N}, ...]}, ...] in table order.
  Json::Value Describe() const;

  // NOLINTNEXTLINE(readability-identifier-naming): named as the standard containers name it
  std::size_t size() const { return rows_.size(); }

 private:
  std::vector<MethodRow> rows_;
  std::unordered_map<std::string, std::size_t> byRpcName_;
};

// The JSON-RPC method name of a row: the API name, a dot and the method name.
std::string RpcName(const std::string& api, const std::string& method);

}  // namespace webapihost
