// The JSON texts the library answers with: one line, no indentation.
#pragma once

#include <json/value.h>

#include <string>

namespace modemservice {

std::string CompactText(const Json::Value& value);

}  // namespace modemservice
