#include "answerwords.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace modemservice {
namespace {

constexpr unsigned kLte = 1u << 14;
constexpr unsigned k5gnr = 1u << 15;
constexpr unsigned kUmts = 1u << 5;
constexpr unsigned kHspaPlus = 1u << 9;

struct MaskCase {
  unsigned mask;
  const char* text;
};

TEST(AnswerWordsTest, WritesAMaskAsTheLibraryDoesAndReadsBackOnlyThat) {
  const MaskCase cases[] = {
      {0, ""},
      {~0u, ""},
      {kLte, "lte"},
      {kHspaPlus, "hspa-plus"},
      {kLte | k5gnr, "lte, 5gnr"},
      {kUmts | kHspaPlus | kLte, "umts, hspa-plus, lte"},
      {1u << 31, ""},
      {kLte | 1u << 31, "lte"},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(AccessTechnologyText(c.mask), c.text) << c.mask;
    EXPECT_TRUE(IsAccessTechnologyText(c.text)) << c.text;
  }
  for (const char* text :
       {"LTE", "5gnr, lte", "lte, lte", "lte,5gnr", "lte, ", ", lte", "hspa+", "4g", " lte"}) {
    EXPECT_FALSE(IsAccessTechnologyText(text)) << text;
  }
}

TEST(AnswerWordsTest, NamesEachStateLockAndTechnologyOnce) {
  std::set<std::string> states;
  for (const StateWord& entry : StateWords()) {
    EXPECT_TRUE(states.insert(entry.word).second) << entry.word;
    EXPECT_STREQ(StateWordOf(entry.state), entry.word);
    EXPECT_NE(entry.engines & kModemManager, 0u) << entry.word << ": ModemManager has every state";
  }
  unsigned bits = 0;
  for (const TechnologyWord& entry : TechnologyWords()) {
    EXPECT_EQ(entry.bit & (entry.bit - 1), 0u) << entry.word << " is one bit";
    EXPECT_GT(entry.bit, bits) << entry.word << " comes in the order of its bit";
    bits = entry.bit;
  }
  for (SimLock lock :
       {SimLock::kReady, SimLock::kPinRequired, SimLock::kPukRequired, SimLock::kBlocked}) {
    SimLock read = lock == SimLock::kReady ? SimLock::kBlocked : SimLock::kReady;
    EXPECT_TRUE(LockFromWord(LockWordOf(lock), &read)) << LockWordOf(lock);
    EXPECT_EQ(read, lock);
  }
  SimLock unchanged = SimLock::kPinRequired;
  EXPECT_FALSE(LockFromWord("locked", &unchanged));
  EXPECT_EQ(unchanged, SimLock::kPinRequired);
}

}  // namespace
}  // namespace modemservice
