// Building the JSON values that tests compare with.
#pragma once

#include <json/value.h>

#include <initializer_list>
#include <string>
#include <utility>

// The value of a JSON text; a text that does not parse fails the test.
Json::Value Parsed(const std::string& text);

// An object of the given members.
Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members);
