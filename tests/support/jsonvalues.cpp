/*
 * Builds expected JSON values for tests, either by parsing a text or from a list of members.
 */
#include "jsonvalues.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <sstream>

Json::Value Parsed(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream stream(text);
  // A failed expectation does not stop the caller, which still gets the value as parsing left it.
  EXPECT_TRUE(Json::parseFromStream(builder, stream, &value, &errors)) << text << ": " << errors;
  return value;
}

Json::Value Object(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value object(Json::objectValue);
  for (const auto& member : members) {
    // A name given twice keeps its last value.
    object[member.first] = member.second;
  }
  return object;
}
