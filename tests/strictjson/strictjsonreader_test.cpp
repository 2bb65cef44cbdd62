/*
 * Runs a table of JSON texts through StrictJsonReader and compares the outcome, and part of the
 * reason, with what each row expects. A row gives the text, the kind of root allowed and the
 * result; one test body parses each text twice with the same reader, with and without an error
 * string. A separate test reuses one reader after a failure and looks at the values it read. The
 * nesting limit is the same throughout, so the depth rows are built from it.
 */
#include "strictjsonreader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace strictjson {
namespace {

constexpr unsigned kDepth = 4;

// `depth` arrays, one in the other, around a number.
std::string NestedArrays(unsigned depth) {
  // The number counts as a level too: depth 4 gives [[[1]]]. The depth must be at least 1, because
  // the unsigned subtraction wraps at 0.
  return std::string(depth - 1, '[') + "1" + std::string(depth - 1, ']');
}

// Counts levels as NestedArrays does: each pass wraps the text once, so depth 3 gives {"a": {"a":
// 1}}.
std::string NestedObjects(unsigned depth) {
  std::string text = "1";
  for (unsigned level = 1; level < depth; ++level) {
    text.insert(0, R"({"a": )");
    text += '}';
  }
  return text;
}

struct Case {
  // Ends up in the generated test's name, so it must be unique in the table and keep to letters
  // and digits.
  const char* name;
  std::string text;
  Root root;
  Parsed expected;
  // A part of the reason given, for what does not parse.
  const char* reason;
};

// GoogleTest finds this through the namespace of Case and prints the name instead of the object's
// raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StrictJsonReaderTest : public ::testing::TestWithParam<Case> {};

TEST_P(StrictJsonReaderTest, ParsesOnlyStrictJsonWithinItsDepth) {
  const Case& c = GetParam();
  StrictJsonReader reader(kDepth, c.root);
  Json::Value value;
  std::string error;
  EXPECT_EQ(reader.Parse(c.text, &value, &error), c.expected) << c.text;
  EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  // Reuses the reader that may just have failed, so this also shows that the first parse leaves
  // nothing behind that changes the second.
  EXPECT_EQ(reader.Parse(c.text, &value), c.expected) << "the same without a reason asked for";
}

// An off-by-one in the limit shows only at its edge: [[[1]]] parses, [[[[1]]]] is too deep, and
// [[[[]]]] parses because its innermost array is the fourth level.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrictJsonReaderTest,
    ::testing::Values(
        Case{"ArraysAtTheLimit", NestedArrays(kDepth), Root::kObjectOrArray, Parsed::kYes, ""},
        Case{"ArraysPastTheLimit", NestedArrays(kDepth + 1), Root::kObjectOrArray, Parsed::kTooDeep,
             "stackLimit"},
        Case{"ObjectsAtTheLimit", NestedObjects(kDepth), Root::kObjectOrArray, Parsed::kYes, ""},
        Case{"ObjectsPastTheLimit", NestedObjects(kDepth + 1), Root::kAny, Parsed::kTooDeep,
             "stackLimit"},
        Case{"EmptyArraysAtTheLimit", "[[[[]]]]", Root::kObjectOrArray, Parsed::kYes, ""},
        Case{"FarPastTheLimit", std::string(100000, '[') + std::string(100000, ']'), Root::kAny,
             Parsed::kTooDeep, "stackLimit"},
        Case{"MemberGivenTwice", R"({"a": 1, "a": 2})", Root::kAny, Parsed::kMalformed,
             "Duplicate key"},
        Case{"TextAfterTheValue", R"({"a": 1} x)", Root::kAny, Parsed::kMalformed, "Extra"},
        Case{"SecondValue", R"({} {})", Root::kObjectOrArray, Parsed::kMalformed, "Extra"},
        Case{"Comment", "{} // end", Root::kAny, Parsed::kMalformed, ""},
        Case{"TrailingComma", "[1, 2,]", Root::kAny, Parsed::kMalformed, ""},
        Case{"SingleQuotes", "{'a': 1}", Root::kAny, Parsed::kMalformed, ""},
        Case{"Unfinished", R"({"a": [)", Root::kAny, Parsed::kMalformed, "Line 1"},
        Case{"Empty", "", Root::kAny, Parsed::kMalformed, ""},
        Case{"ScalarWhereAnyRootGoes", "5", Root::kAny, Parsed::kYes, ""},
        Case{"ScalarWhereTheRootIsAnObjectOrArray", "5", Root::kObjectOrArray, Parsed::kMalformed,
             "must be either an array or an object"},
        Case{"TextWhereAnyRootGoes", R"("a")", Root::kAny, Parsed::kYes, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StrictJsonReader, KeepsWhatItReadsAndReadsAgainAfterAFailure) {
  StrictJsonReader reader(kDepth, Root::kAny);
  Json::Value value;
  ASSERT_EQ(reader.Parse(NestedArrays(kDepth + 1), &value), Parsed::kTooDeep);
  // The object, two arrays and the number make four levels, exactly the limit.
  ASSERT_EQ(reader.Parse(R"({"pin": "1234", "deep": [[1]]})", &value), Parsed::kYes);
  EXPECT_EQ(value["pin"], "1234");
  EXPECT_EQ(value["deep"][0][0], 1);
}

}  // namespace
}  // namespace strictjson
