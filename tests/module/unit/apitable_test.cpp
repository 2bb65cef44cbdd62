#include "methodtable.h"

#include <gtest/gtest.h>

#include <string>

#include "methodcalls.h"
#include "methods.h"

using namespace usbmodem;

namespace {

TEST(MethodTable, HoldsTheNineMethodsInOrderThenTheEndRow) {
  const struct {
    int number;
    const char* name;
    void (*function)(TALU::APIRequest*, TALU::APIResponse*);
  } expected[] = {{1, "list", List},
                  {2, "get", Get},
                  {1, "set", Set},
                  {1, "unlocksim", UnlockSIM},
                  {1, "modifypin", ModyfiPIN},
                  {1, "unlockpuk", UnlockPUK},
                  {1, "connect", Connect},
                  {1, "disconnect", Disconnect},
                  {1, "getapn", GetAPN}};
  const APIMethodEntry* table = GetAPITable();
  ASSERT_EQ(table, gTable);
  for (size_t row = 0; row < 9; ++row) {
    SCOPED_TRACE(expected[row].name);
    EXPECT_STREQ(table[row].apiName, "TALU.Core.Network.USBModem");
    EXPECT_EQ(table[row].number, expected[row].number);
    EXPECT_STREQ(table[row].methodName, expected[row].name);
    EXPECT_EQ(table[row].methodFunction, expected[row].function);
  }
  EXPECT_EQ(table[9].apiName, nullptr);
  EXPECT_EQ(table[9].number, 0);
  EXPECT_EQ(table[9].methodName, nullptr);
  EXPECT_EQ(table[9].methodFunction, nullptr);
  EXPECT_EQ(GetAPITable(), table);
}

// The tests that serve every method take them from the tests' table: a method missing there
// would be missed by all of them.
TEST(MethodTable, IsWhatTheTestsTableOfMethodsLists) {
  const APIMethodEntry* table = GetAPITable();
  size_t rows = 0;
  while (table[rows].methodName != nullptr) {
    ++rows;
  }
  ASSERT_EQ(rows, MethodCalls().size());
  for (size_t row = 0; row < rows; ++row) {
    EXPECT_STREQ(table[row].methodName, MethodCalls()[row].name);
    EXPECT_EQ(table[row].methodFunction, MethodCalls()[row].function) << MethodCalls()[row].name;
  }
}

}  // namespace
