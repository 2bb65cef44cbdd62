#include "methodtable.h"

#include <gtest/gtest.h>

#include <string>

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
  // The nine rows are compared by index, so a reordered table fails even if it holds the same
  // methods.
  for (size_t row = 0; row < 9; ++row) {
    SCOPED_TRACE(expected[row].name);
    EXPECT_STREQ(table[row].apiName, "TALU.Core.Network.USBModem");
    EXPECT_EQ(table[row].number, expected[row].number);
    EXPECT_STREQ(table[row].methodName, expected[row].name);
    EXPECT_EQ(table[row].methodFunction, expected[row].function);
  }
  // A reader of the table stops at this row, as the loop in the next test does at the null
  // methodName.
  EXPECT_EQ(table[9].apiName, nullptr);
  EXPECT_EQ(table[9].number, 0);
  EXPECT_EQ(table[9].methodName, nullptr);
  EXPECT_EQ(table[9].methodFunction, nullptr);
  // A second call must give the same pointer, not a new copy.
  EXPECT_EQ(GetAPITable(), table);
}

}  // namespace
