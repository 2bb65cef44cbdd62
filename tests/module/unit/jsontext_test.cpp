#include "jsontext.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace usbmodem;

namespace {

TEST(JsonText, ReadsAnyTopLevelValueWithComments) {
  Json::Value value;
  EXPECT_TRUE(ParseJsonText("/* modem */ {\"a\": [1, 2]} // end", value));
  EXPECT_EQ(value["a"][1], 2);
  std::istringstream stream("// catalogue\n[\"apn\"]");
  EXPECT_TRUE(ParseJsonStream(stream, value));
  EXPECT_EQ(value[0], "apn");
}

TEST(JsonText, EmptyAndMalformedTextsDoNotParse) {
  for (const char* text : {"", "   ", "{", "{\"a\" 1}", "nul"}) {
    Json::Value value;
    EXPECT_FALSE(ParseJsonText(text, value)) << text;
  }
}

TEST(JsonText, NestingPastTheReadersLimitDoesNotParseInsteadOfThrowing) {
  for (const std::string& text :
       {std::string(100000, '['), std::string(100000, '{'), "[" + std::string(1100, '[')}) {
    Json::Value value;
    EXPECT_NO_THROW(EXPECT_FALSE(ParseJsonText(text, value)));
    std::istringstream stream(text);
    EXPECT_NO_THROW(EXPECT_FALSE(ParseJsonStream(stream, value)));
  }
}

TEST(JsonText, ModerateNestingStillParses) {
  const std::string text = std::string(500, '[') + std::string(500, ']');
  Json::Value value;
  EXPECT_TRUE(ParseJsonText(text, value));
}

TEST(JsonText, OneReaderParsesEachTextAfreshAfterAFailureOrTheNestingLimit) {
  JsonTextReader reader;
  Json::Value value;
  EXPECT_FALSE(reader.Parse("{\"a\": ", value));
  EXPECT_FALSE(reader.Parse(std::string(100000, '['), value));
  EXPECT_TRUE(reader.Parse("/* first */ [1]", value));
  Json::Value next;
  EXPECT_TRUE(reader.Parse("{\"b\": 2}", next));
  EXPECT_EQ(next.getMemberNames(), std::vector<std::string>{"b"});
  EXPECT_EQ(next["b"], 2);
  EXPECT_FALSE(next.hasComment(Json::commentBefore));
}

}  // namespace
