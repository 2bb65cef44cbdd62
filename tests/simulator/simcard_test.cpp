#include "simcard.h"

#include <gtest/gtest.h>

#include <string>

#include "simstatus.h"

namespace modemsim {
namespace {

enum class Action { kUnlock, kSetPin, kUnlockWithPuk };

// One row: the call to make, then what the card must answer and look like afterwards. Fields that
// an action does not use are left as "" or false; Apply shows which ones it passes on.
struct Step {
  Action action;
  const char* first;   // PIN, current PIN or PUK
  const char* second;  // new PIN
  bool protect;
  int times;
  int status;
  SimLock lock;
  bool pinProtected;
  int pinAttemptsLeft;
  int pukAttemptsLeft;
  // The PIN the card must hold after the row, which shows whether a new PIN was taken over or
  // ignored.
  const char* pin;
};

constexpr SimLock kReady = SimLock::kReady;
constexpr SimLock kPin = SimLock::kPinRequired;
constexpr SimLock kPuk = SimLock::kPukRequired;
constexpr SimLock kBlocked = SimLock::kBlocked;
constexpr Action kUnlock = Action::kUnlock;
constexpr Action kSetPin = Action::kSetPin;
// Named apart from kPuk, which is a lock state, while this is an action.
constexpr Action kPuk8 = Action::kUnlockWithPuk;

// One card's life, from waiting for its PIN "0000" (PUK "87654321") to blocked for good. Each
// row runs `times` times; the card is checked after the last.
const Step kLife[] = {
    {kUnlock, "12a4", "", false, 1, kSimMalformedCode, kPin, true, 3, 10, "0000"},
    {kUnlock, "123", "", false, 1, kSimMalformedCode, kPin, true, 3, 10, "0000"},
    {kUnlock, "123456789", "", false, 1, kSimMalformedCode, kPin, true, 3, 10, "0000"},
    {kSetPin, "0000", "", false, 1, kSimNotAllowedNow, kPin, true, 3, 10, "0000"},
    {kUnlock, "1111", "", false, 1, kSimWrongPin, kPin, true, 2, 10, "0000"},
    {kUnlock, "0000", "", false, 1, kSimDone, kReady, true, 3, 10, "0000"},
    {kUnlock, "9999", "", false, 1, kSimUnchanged, kReady, true, 3, 10, "0000"},
    {kSetPin, "1111", "", false, 1, kSimWrongPin, kReady, true, 2, 10, "0000"},
    {kSetPin, "0000", "", false, 1, kSimDone, kReady, false, 3, 10, "0000"},
    {kSetPin, "0000", "", false, 1, kSimUnchanged, kReady, false, 3, 10, "0000"},
    {kSetPin, "0000", "4321", false, 1, kSimUnchanged, kReady, false, 3, 10, "0000"},
    {kSetPin, "0000", "4321", true, 1, kSimDone, kReady, true, 3, 10, "4321"},
    {kSetPin, "4321", "", true, 1, kSimUnchanged, kReady, true, 3, 10, "4321"},
    {kSetPin, "4321", "4321", true, 1, kSimUnchanged, kReady, true, 3, 10, "4321"},
    {kSetPin, "4321", "12", true, 1, kSimMalformedCode, kReady, true, 3, 10, "4321"},
    {kSetPin, "4321", "87654321", true, 1, kSimDone, kReady, true, 3, 10, "87654321"},
    {kSetPin, "87654321", "4321", true, 1, kSimDone, kReady, true, 3, 10, "4321"},
    {kSetPin, "0000", "", true, 2, kSimWrongPin, kReady, true, 1, 10, "4321"},
    {kSetPin, "0000", "", true, 1, kSimWrongPin, kPuk, true, 0, 10, "4321"},
    {kUnlock, "4321", "", false, 1, kSimNotAllowedNow, kPuk, true, 0, 10, "4321"},
    {kSetPin, "4321", "", false, 1, kSimNotAllowedNow, kPuk, true, 0, 10, "4321"},
    {kPuk8, "8765432", "1111", false, 1, kSimMalformedCode, kPuk, true, 0, 10, "4321"},
    {kPuk8, "87654321", "11", false, 1, kSimMalformedCode, kPuk, true, 0, 10, "4321"},
    {kPuk8, "11111111", "1111", false, 1, kSimWrongPuk, kPuk, true, 0, 9, "4321"},
    {kPuk8, "87654321", "5555", false, 1, kSimDone, kReady, true, 3, 10, "5555"},
    {kSetPin, "5555", "", false, 1, kSimDone, kReady, false, 3, 10, "5555"},
    {kSetPin, "1111", "", false, 3, kSimWrongPin, kPuk, false, 0, 10, "5555"},
    // Unblocking switches the protection back on.
    {kPuk8, "87654321", "2468", false, 1, kSimDone, kReady, true, 3, 10, "2468"},
    {kPuk8, "11111111", "1111", false, 9, kSimWrongPuk, kReady, true, 3, 1, "2468"},
    {kPuk8, "11111111", "1111", false, 1, kSimWrongPuk, kBlocked, true, 3, 0, "2468"},
    {kPuk8, "87654321", "1111", false, 1, kSimBlocked, kBlocked, true, 3, 0, "2468"},
    {kPuk8, "bad", "", false, 1, kSimBlocked, kBlocked, true, 3, 0, "2468"},
    {kUnlock, "2468", "", false, 1, kSimBlocked, kBlocked, true, 3, 0, "2468"},
    {kSetPin, "2468", "", false, 1, kSimBlocked, kBlocked, true, 3, 0, "2468"},
};

// Passes a row's values to the method its action names. Unlock ignores second and protect, and
// UnlockWithPuk ignores protect.
int Apply(SimCard& card, const Step& step) {
  switch (step.action) {
    case Action::kUnlock:
      return card.Unlock(step.first);
    case Action::kSetPin:
      return card.SetPin(step.first, step.second, step.protect);
    case Action::kUnlockWithPuk:
      return card.UnlockWithPuk(step.first, step.second);
  }
  // Reached only if the action is none of the three enumerators.
  return -100;
}

TEST(SimCardTest, FollowsTheRulesOfARealCardFromLockedToBlocked) {
  SimSecurity start;
  start.pin = "0000";
  start.puk = "87654321";
  start.lock = SimLock::kPinRequired;
  SimCard card(start);
  int row = 0;
  for (const Step& step : kLife) {
    ++row;
    int status = -100;
    for (int i = 0; i < step.times; ++i) {
      status = Apply(card, step);
    }
    const SimSecurity& s = card.Security();
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(status, step.status);
    EXPECT_EQ(modemservice::LockWordOf(s.lock), std::string(modemservice::LockWordOf(step.lock)));
    EXPECT_EQ(s.pinProtected, step.pinProtected);
    EXPECT_EQ(s.pinAttemptsLeft, step.pinAttemptsLeft);
    EXPECT_EQ(s.pukAttemptsLeft, step.pukAttemptsLeft);
    EXPECT_EQ(s.pin, step.pin);
    EXPECT_EQ(s.puk, "87654321");
    EXPECT_EQ(SecurityProblem(s), "") << "the card reached a state no card can be in";
  }
}

struct Problem {
  SimLock lock;
  bool pinProtected;
  int pinLeft;
  int pukLeft;
  const char* pin;
  const char* puk;
  bool consistent;
};

TEST(SimCardTest, TellsStatesNoCardCanBeInFromRealOnes) {
  const Problem cases[] = {
      {kReady, true, 3, 10, "1234", "12345678", true},
      {kReady, false, 1, 10, "12345678", "12345678", true},
      {kPin, true, 2, 10, "1234", "12345678", true},
      {kPuk, false, 0, 3, "1234", "12345678", true},
      {kBlocked, true, 0, 0, "1234", "12345678", true},
      {kPin, false, 3, 10, "1234", "12345678", false},
      {kReady, true, 0, 10, "1234", "12345678", false},
      {kPuk, true, 1, 10, "1234", "12345678", false},
      {kBlocked, true, 0, 1, "1234", "12345678", false},
      {kReady, true, 3, 0, "1234", "12345678", false},
      {kReady, true, 4, 10, "1234", "12345678", false},
      {kReady, true, 3, 11, "1234", "12345678", false},
      {kReady, true, 3, 10, "123", "12345678", false},
      {kReady, true, 3, 10, "1234", "1234567", false},
      {kReady, true, 3, 10, "1234", "1234567x", false},
  };
  for (const Problem& c : cases) {
    SimSecurity s;
    s.lock = c.lock;
    s.pinProtected = c.pinProtected;
    s.pinAttemptsLeft = c.pinLeft;
    s.pukAttemptsLeft = c.pukLeft;
    s.pin = c.pin;
    s.puk = c.puk;
    EXPECT_EQ(SecurityProblem(s).empty(), c.consistent)
        << modemservice::LockWordOf(c.lock) << " pin left " << c.pinLeft << " puk left "
        << c.pukLeft << " pin " << c.pin << " puk " << c.puk;
  }
}

}  // namespace
}  // namespace modemsim
