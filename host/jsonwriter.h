// Compact JSON text of a value, as JsonCpp's writer makes it with no indentation and UTF-8 kept,
// written straight into one string.
#pragma once

#include <json/value.h>

#include <string>

namespace webapihost {

void AppendJson(const Json::Value& value, std::string& text);

std::string WriteJson(const Json::Value& value);

}  // namespace webapihost
