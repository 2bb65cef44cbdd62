// Reading modules' method tables: what is served, and the tables that are refused whole.
#include "servedmethods.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "hosterror.h"
#include "jsonvalues.h"

namespace {

using webapihost::HostError;
using webapihost::ServedMethods;

// First and Second do nothing; having two of them lets a test tell by address which row a lookup
// returned.
void First(TALU::APIRequest*, TALU::APIResponse*) {}
void Second(TALU::APIRequest*, TALU::APIResponse*) {}

// AddRows gets a bare pointer and no length, so a row with every field null or zero marks where a
// table stops.
constexpr APIMethodEntry kEnd{nullptr, 0, nullptr, nullptr};

// The row behind kEnd is well formed and its name is unused, so only the stop at the end row can
// keep it out.
TEST(ServedMethods, ServesEveryRowUpToTheEndRowUnderApiDotMethod) {
  const APIMethodEntry rows[] = {{"Test.Api", 1, "first", &First},
                                 {"Test.Api", 2, "second", &Second},
                                 kEnd,
                                 {"Test.Api", 1, "behind", &First}};
  ServedMethods table;
  table.AddRows(rows, "module");

  EXPECT_EQ(table.size(), 2u);
  ASSERT_NE(table.Find("Test.Api.second"), nullptr);
  EXPECT_EQ(table.Find("Test.Api.second")->function, &Second);
  EXPECT_EQ(table.Find("Test.Api.second")->number, 2);
  EXPECT_EQ(table.Find("Test.Api.behind"), nullptr);
  // The bare method name is no key: a lookup needs the API name, a dot and the method name.
  EXPECT_EQ(table.Find("second"), nullptr);
}

// The rows of B.Api are split by one of A.Api, and zeta stands before alpha. The expected text
// shows that rows of one API are gathered where that API first appeared, and that neither APIs nor
// methods are sorted.
TEST(ServedMethods, DescribesEachApiWithItsMethodsInTableOrder) {
  const APIMethodEntry rows[] = {{"B.Api", 1, "zeta", &First},
                                 {"A.Api", 7, "only", &First},
                                 {"B.Api", 2, "alpha", &Second},
                                 kEnd};
  ServedMethods table;
  table.AddRows(rows, "module");

  EXPECT_EQ(table.Describe(), Parsed(R"([
    {"api": "B.Api", "methods": [{"method": "zeta", "number": 1}, {"method": "alpha", "number": 2}]},
    {"api": "A.Api", "methods": [{"method": "only", "number": 7}]}])"));
}

// One table that must be refused: `name` becomes the test's suffix and `reason` is a part of the
// expected message, not all of it.
struct RefusedTable {
  const char* name;
  std::vector<APIMethodEntry> rows;
  const char* reason;
};

// GoogleTest finds this by argument lookup and prints the case's name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const RefusedTable& value, std::ostream* out) { *out << value.name; }

class RefusedTables : public ::testing::TestWithParam<RefusedTable> {};

// The object already serves one row when the bad table arrives, so a refusal must leave earlier
// modules' rows in place as well as add none of its own.
TEST_P(RefusedTables, AddNothingAndSayWhy) {
  ServedMethods table;
  const APIMethodEntry earlier[] = {{"Test.Api", 1, "taken", &First}, kEnd};
  table.AddRows(earlier, "earlier module");
  try {
    table.AddRows(GetParam().rows.data(), "module");
    // FAIL returns from the test, so the checks after the try block run only when the table was
    // refused.
    FAIL() << "refused nothing";
  } catch (const HostError& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
  }
  // The one row left is "taken" of the earlier module. "fine" is the valid first row of every
  // refused table, so finding it would mean that a table was added in part.
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.Find("Test.Api.fine"), nullptr);
}

// Each table starts with a good row, so the offending one is row 2, counted from 1. "Test" with
// "Api.taken" clashes with "Test.Api" and "taken" because both join to Test.Api.taken: the joined
// name has to be unique, not the pair. A row of nulls with number 3 is no end row and is refused
// for its missing function.
INSTANTIATE_TEST_SUITE_P(
    ServedMethods, RefusedTables,
    ::testing::Values(
        RefusedTable{"SamePairTwice",
                     {{"Test.Api", 1, "fine", &First}, {"Test.Api", 2, "fine", &Second}, kEnd},
                     "Test.Api.fine is served twice"},
        RefusedTable{"PairOfAnEarlierModule",
                     {{"Test.Api", 1, "fine", &First}, {"Test.Api", 1, "taken", &First}, kEnd},
                     "Test.Api.taken is served twice"},
        RefusedTable{"SameRpcNameFromOtherNames",
                     {{"Test.Api", 1, "fine", &First}, {"Test", 1, "Api.taken", &First}, kEnd},
                     "Test.Api.taken is served twice"},
        RefusedTable{"RowWithoutFunction",
                     {{"Test.Api", 1, "fine", &First}, {"Test.Api", 1, "none", nullptr}, kEnd},
                     "row 2 has no method function"},
        RefusedTable{"RowWithoutApiName",
                     {{"Test.Api", 1, "fine", &First}, {nullptr, 1, "x", &First}, kEnd},
                     "row 2 has no name"},
        RefusedTable{"RowWithEmptyMethodName",
                     {{"Test.Api", 1, "fine", &First}, {"Test.Api", 1, "", &First}, kEnd},
                     "row 2 has no name"},
        RefusedTable{"RowOfZerosButNumber",
                     {{"Test.Api", 1, "fine", &First}, {nullptr, 3, nullptr, nullptr}, kEnd},
                     "row 2 has no method function"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServedMethods, RefusesATableWithoutAnEndRowWithinTheBound) {
  std::vector<std::string> names;
  // `<=` makes kMaxRows + 1 names, m0 onwards, all different, so the table cannot be refused for a
  // duplicate instead.
  for (std::size_t i = 0; i <= ServedMethods::kMaxRows; ++i) {
    names.push_back("m" + std::to_string(i));
  }
  std::vector<APIMethodEntry> rows;
  rows.reserve(names.size());
  // The rows keep pointers into `names`, so they are filled only once it has stopped growing; a
  // reallocation could move the characters of short strings.
  for (const std::string& name : names) {
    rows.push_back({"Test.Api", 1, name.c_str(), &First});
  }
  ServedMethods table;
  EXPECT_THROW(table.AddRows(rows.data(), "module"), HostError);
  EXPECT_EQ(table.size(), 0u);

  // Index kMaxRows - 1 is the last row within the bound. An end row there is still found, which
  // leaves kMaxRows - 1 rows to serve, and the same object accepts them after the refusal.
  rows[ServedMethods::kMaxRows - 1] = kEnd;
  table.AddRows(rows.data(), "module");
  EXPECT_EQ(table.size(), ServedMethods::kMaxRows - 1);
}

// The name is one character over the bound and the table is otherwise valid, so the length alone
// causes the refusal.
TEST(ServedMethods, RefusesANameLongerThanTheBound) {
  const std::string longName(ServedMethods::kMaxNameLength + 1, 'm');
  const APIMethodEntry rows[] = {{"Test.Api", 1, longName.c_str(), &First}, kEnd};
  ServedMethods table;
  EXPECT_THROW(table.AddRows(rows, "module"), HostError);
}

}  // namespace
