// Compact JSON text of a value, as JsonCpp's writer makes it with no indentation and UTF-8 kept,
// written straight into one string. Bytes of texts that are not UTF-8 are written as U+FFFD, so
// that the text is always UTF-8.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <limits>
#include <string>

namespace webapihost {

// Appends the value's text; stops, returning false, as soon as the text holds more than
// maxSize bytes, leaving it cut off.
bool AppendJson(const Json::Value& value, std::string& text,
                std::size_t maxSize = std::numeric_limits<std::size_t>::max());

std::string WriteJson(const Json::Value& value);

}  // namespace webapihost
