// The one way the module reads JSON: JsonCpp's Reader, comments collected.
#pragma once

#include <json/value.h>

#include <istream>
#include <string>

// False when the text does not parse; `value` then keeps what the reader stored before it stopped.
// A text nested deeper than the reader allows counts as one that does not parse.
bool ParseJsonText(const std::string& text, Json::Value& value);
bool ParseJsonStream(std::istream& stream, Json::Value& value);
