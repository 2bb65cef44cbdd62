// The words of the answers against webapi/openrpc.json, which lists them for clients.
#include <gtest/gtest.h>
#include <json/json.h>

#include <fstream>
#include <string>
#include <vector>

#include "answerwords.h"

namespace modemservice {
namespace {

Json::Value Components() {
  std::ifstream file(OPENRPC_DOCUMENT);
  Json::Value document;
  EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), file, &document, nullptr));
  return document["components"];
}

Json::Value Schemas() { return Components()["schemas"]; }

std::vector<std::string> Texts(const Json::Value& array) {
  std::vector<std::string> texts;
  for (const Json::Value& text : array) {
    texts.push_back(text.asString());
  }
  return texts;
}

std::vector<std::string> StatesOf(unsigned engines) {
  std::vector<std::string> words;
  for (const StateWord& entry : StateWords()) {
    if ((entry.engines & engines) != 0) {
      words.emplace_back(entry.word);
    }
  }
  return words;
}

TEST(OpenRpcWordsTest, ListsEveryStateWithTheEnginesThatGiveIt) {
  const Json::Value schema = Schemas()["ModemState"];
  EXPECT_EQ(Texts(schema["enum"]), StatesOf(kBoth));
  const Json::Value engines = Components()["x-engine-states"];
  EXPECT_EQ(Texts(engines["simulator"]), StatesOf(kSimulator));
  EXPECT_EQ(Texts(engines["modemmanager"]), StatesOf(kModemManager));
  EXPECT_EQ(Schemas()["ModemData"]["properties"][member::kState]["$ref"],
            "#/components/schemas/ModemState");
}

TEST(OpenRpcWordsTest, ListsEveryAccessTechnologyAndTheirCombinations) {
  const Json::Value schemas = Schemas();
  std::vector<std::string> words;
  std::string any;
  for (const TechnologyWord& entry : TechnologyWords()) {
    words.emplace_back(entry.word);
    any += (any.empty() ? "" : "|") + std::string(entry.word);
  }
  EXPECT_EQ(Texts(schemas["AccessTechnologyWord"]["enum"]), words);
  const Json::Value& choices = schemas["AccessTechnology"]["anyOf"];
  ASSERT_EQ(choices.size(), 3u);
  EXPECT_EQ(choices[0]["const"], "");
  EXPECT_EQ(choices[1]["$ref"], "#/components/schemas/AccessTechnologyWord");
  EXPECT_EQ(choices[2]["pattern"], "^(" + any + ")(, (" + any + "))+$");
  EXPECT_EQ(schemas["ModemData"]["properties"][member::kAccessTechnology]["$ref"],
            "#/components/schemas/AccessTechnology");
}

TEST(OpenRpcWordsTest, ListsEveryLockState) {
  std::vector<std::string> words;
  for (SimLock lock :
       {SimLock::kReady, SimLock::kPinRequired, SimLock::kPukRequired, SimLock::kBlocked}) {
    words.emplace_back(LockWordOf(lock));
  }
  EXPECT_EQ(Texts(Schemas()["SimData"]["properties"][member::kLockState]["enum"]), words);
}

}  // namespace
}  // namespace modemservice
