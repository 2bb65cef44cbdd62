// Testing and reading request parameters.
#pragma once

#include <json/value.h>

#include <string>

#include "talu/webapi.h"

namespace usbmodem {

enum class ParamKind { kText, kFlag };

struct Param {
  const char* name;
  ParamKind kind;
};

bool HasParam(TALU::APIRequest& request, const char* name);

// The first of the parameters that the request does not carry, or nullptr.
const char* FirstMissingParam(TALU::APIRequest& request, const Param* begin, const Param* end);

// Each reads the parameter and converts it; false when its value has no such conversion.
bool ReadText(TALU::APIRequest& request, const char* name, std::string& text);
bool ReadFlag(TALU::APIRequest& request, const char* name, bool& flag);
// Stores the converted value in `args` under the parameter's own name.
bool CopyParam(TALU::APIRequest& request, const Param& param, Json::Value& args);

}  // namespace usbmodem
