#include "jsonsize.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace strictjson {
namespace {

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

TEST(MeasureJson, CountsValuesAndTopLevelEntriesOutsideStrings) {
  struct Case {
    const char* text;
    std::size_t values, topEntries;
  };
  const Case cases[] = {
      {"", 0, 0},
      {"  7 ", 1, 0},
      {R"("a,[{")", 1, 0},
      {R"({"a": 1, "b": [1, 2]})", 5, 0},
      {R"( [1, "x\",y", [2, 3], {"a": 1, "b": 2}])", 9, 4},
      {R"(["\\", 1])", 3, 2},
      {"[]", 2, 1},
      // Not JSON, counted all the same: the parser refuses it.
      {"[1,,]]]],", 5, 3},
  };
  for (const Case& c : cases) {
    const JsonSize size = MeasureJson(c.text, kAll, kAll);
    EXPECT_EQ(size.values, c.values) << c.text;
    EXPECT_EQ(size.topEntries, c.topEntries) << c.text;
  }
}

TEST(MeasureJson, StopsOnePastTheLimitItPassesFirst) {
  // What follows the stop is never looked at, however it would count.
  const std::string entries = "[1, 2, 3, 4" + std::string(1000, ',') + "]";
  EXPECT_EQ(MeasureJson(entries, kAll, 3).topEntries, 4u);
  const std::string values = R"({"a": [1, 2)" + std::string(1000, ',') + "]}";
  const JsonSize size = MeasureJson(values, 4, kAll);
  EXPECT_EQ(size.values, 5u);
  EXPECT_EQ(size.topEntries, 0u);
}

}  // namespace
}  // namespace strictjson
