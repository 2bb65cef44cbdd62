#include "servedmethods.h"

#include <cstring>

#include "hosterror.h"

namespace webapihost {
namespace {

// All four fields have to be empty: a row that lacks just some of them is not the end, and AddRows
// refuses it as incomplete.
bool IsEndRow(const APIMethodEntry& row) {
  return row.apiName == nullptr && row.number == 0 && row.methodName == nullptr &&
         row.methodFunction == nullptr;
}

std::string ReadName(const char* name, std::size_t rowIndex, const std::string& origin) {
  // Looks at 257 characters at most, one more than allowed: a name of 256 passes, and one with no
  // end in that space is refused without reading on.
  const std::size_t length = name == nullptr ? 0 : strnlen(name, ServedMethods::kMaxNameLength + 1);
  if (length == 0 || length > ServedMethods::kMaxNameLength) {
    throw HostError(origin + ": row " + std::to_string(rowIndex + 1) +
                    " has no name or one longer than " +
                    std::to_string(ServedMethods::kMaxNameLength) + " characters");
  }
  return std::string(name, length);
}

}  // namespace

std::string RpcName(const std::string& api, const std::string& method) {
  return api + "." + method;
}

void ServedMethods::AddRows(const APIMethodEntry* rows, const std::string& origin) {
  if (rows == nullptr) {
    throw HostError(origin + ": GetAPITable returned no table");
  }
  std::vector<MethodRow> added;
  std::unordered_map<std::string, std::size_t> addedNames;
  for (std::size_t index = 0;; ++index) {
    // Tested before the row is read, so at most 4096 rows are looked at. The end row is one of
    // them, which leaves room for 4095 methods.
    if (index == kMaxRows) {
      throw HostError(origin + ": the method table has no end row within " +
                      std::to_string(kMaxRows) + " rows");
    }
    const APIMethodEntry& row = rows[index];
    if (IsEndRow(row)) {
      break;
    }
    if (row.methodFunction == nullptr) {
      throw HostError(origin + ": row " + std::to_string(index + 1) + " has no method function");
    }
    MethodRow method{ReadName(row.apiName, index, origin), ReadName(row.methodName, index, origin),
                     row.number, row.methodFunction};
    std::string name = RpcName(method.api, method.method);
    // Looks for the name both in the tables added earlier and in the rows of this one.
    if (byRpcName_.count(name) != 0 || addedNames.count(name) != 0) {
      // NOLINTNEXTLINE(performance-inefficient-string-concatenation): once, as the loop throws
      throw HostError(origin + ": " + name + " is served twice");
    }
    // The index the row will have once it is moved over: with 10 rows in rows_, the third row of
    // this table gets 10 + 2 = 12.
    addedNames.emplace(std::move(name), rows_.size() + added.size());
    added.push_back(std::move(method));
  }
  for (auto& method : added) {
    rows_.push_back(std::move(method));
  }
  // Moves the entries over without copying the names. None stays behind, as names already in
  // byRpcName_ were refused above.
  byRpcName_.merge(addedNames);
}

void ServedMethods::AddAnswer(const std::string& rpcName, Json::Value result) {
  byRpcName_[rpcName] = rows_.size();
  rows_.push_back(MethodRow{rpcName, {}, 0, nullptr, std::move(result)});
}

const MethodRow* ServedMethods::Find(const std::string& rpcName) const {
  const auto found = byRpcName_.find(rpcName);
  return found == byRpcName_.end() ? nullptr : &rows_[found->second];
}

Json::Value ServedMethods::Describe() const {
  Json::Value apis(Json::arrayValue);
  std::unordered_map<std::string, Json::ArrayIndex> apiIndex;
  for (const MethodRow& row : rows_) {
    if (row.function == nullptr) {
      continue;
    }
    auto [position, isNew] = apiIndex.emplace(row.api, apis.size());
    if (isNew) {
      Json::Value api(Json::objectValue);
      api["api"] = row.api;
      api["methods"] = Json::Value(Json::arrayValue);
      apis.append(std::move(api));
    }
    Json::Value method(Json::objectValue);
    method["method"] = row.method;
    method["number"] = row.number;
    apis[position->second]["methods"].append(std::move(method));
  }
  return apis;
}

}  // namespace webapihost
