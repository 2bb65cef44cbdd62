// Declares the device's interfaces and must match them: never edit it for convenience.
// The web API host framework's interface to its modules (libwebapi-VRA5.so).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

#define TALU_PLATFORM_API __attribute__((visibility("default")))

namespace TALU {

// One request as the host hands it to a method function.
class TALU_PLATFORM_API APIRequest {
 public:
  // Non-zero when the request carries the parameter.
  int HasParam(const std::string& name);
  Json::Value GetParam(const std::string& name, const Json::Value& defaultValue);
};

// Takes the one answer of a method function.
class TALU_PLATFORM_API APIResponse {
 public:
  void SetSuccess(const Json::Value& data);
  void SetError(int code, const Json::Value& data);
};

}  // namespace TALU

// A row of a module's method table; a row of zeros ends the table.
struct APIMethodEntry {
  const char* apiName;
  int32_t number;
  const char* methodName;
  void (*methodFunction)(TALU::APIRequest*, TALU::APIResponse*);
};

// What a module exports as GetAPITable, with C linkage.
using GetAPITableFunction = const APIMethodEntry* (*)();
