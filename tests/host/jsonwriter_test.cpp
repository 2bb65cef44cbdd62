// The host's JSON writer gives the texts of JsonCpp's own compact writer, character for character.
#include "jsonwriter.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "jsonvalues.h"

namespace {

std::string JsonCppText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

Json::Value Text(const std::string& bytes) {
  return Json::Value(bytes.data(), bytes.data() + bytes.size());
}

TEST(JsonWriter, WritesWhatJsonCppWrites) {
  const Json::Value values[] = {
      Json::Value(),
      Json::Value(true),
      Json::Value(false),
      Json::Value(0),
      Json::Value(-17),
      Json::Value(std::numeric_limits<Json::Int64>::min()),
      Json::Value(std::numeric_limits<Json::UInt64>::max()),
      Json::Value(1.5),
      Json::Value(0.1),
      Json::Value(-2.0),
      Json::Value(1e300),
      Json::Value(6.02214076e-23),
      Json::Value(std::numeric_limits<double>::infinity()),
      Json::Value(-std::numeric_limits<double>::infinity()),
      Json::Value(std::nan("")),
      Json::Value(""),
      Json::Value("plain text"),
      Text("quote \" backslash \\ slash / tab \t newline \n return \r"),
      Text(std::string("controls \x01\x1f\b\f\x7f and nul ") + '\0' + " inside"),
      Json::Value("Zürich, 東京, emoji \xF0\x9F\x93\xB6"),
      Json::Value("the highest code point \xF4\x8F\xBF\xBF and U+FFFD \xEF\xBF\xBD"),
      Json::Value(Json::arrayValue),
      Json::Value(Json::objectValue),
      Parsed(R"({"b": [1, {"x": null}, []], "a": {}, "key \"q\"": "v", "": 0})"),
      Parsed(R"([[[[[[["deep"]]]]]]])"),
  };
  for (const Json::Value& value : values) {
    EXPECT_EQ(webapihost::WriteJson(value), JsonCppText(value)) << JsonCppText(value);
  }
}

TEST(JsonWriter, WritesEachIllFormedPartOfUtf8AsOneReplacementCharacter) {
  const std::string kFffd = "\xEF\xBF\xBD";
  const struct {
    std::string bytes, written;
  } cases[] = {
      {"\x80", kFffd},
      {"a\xC3", "a" + kFffd},
      {"\xC3(", kFffd + "("},
      {"\xC0\x80", kFffd + kFffd},                          // overlong
      {"\xE0\x80\x80", kFffd + kFffd + kFffd},              // overlong
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
      {"\xE2\x82x", kFffd + "x"},                           // cut short
      {"\xF0\x9F\x93", kFffd},                              // cut short at the end
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
      {"\xF5", kFffd},
      {"\xFF\xFE", kFffd + kFffd},
  };
  for (const auto& test : cases) {
    Json::Value object(Json::objectValue);
    object[test.bytes] = Text(test.bytes);
    EXPECT_EQ(webapihost::WriteJson(object), "{\"" + test.written + "\":\"" + test.written + "\"}")
        << JsonCppText(object);
  }
}

TEST(JsonWriter, AppendsToWhatTheTextHolds) {
  std::string text = "prefix:";
  webapihost::AppendJson(Parsed(R"({"a": [1, 2]})"), text);
  EXPECT_EQ(text, R"(prefix:{"a":[1,2]})");
}

}  // namespace
