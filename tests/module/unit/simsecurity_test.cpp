#include "simsecurity.h"

#include <gtest/gtest.h>

using namespace usbmodem;

namespace {

TEST(SimStatus, ZeroAndOneSucceedTwoIsBusyEverythingElseFails) {
  const struct {
    int status;
    SimOutcome outcome;
  } cases[] = {{0, SimOutcome::kSuccess},
               {1, SimOutcome::kSuccess},
               {2, SimOutcome::kBusy},
               {3, SimOutcome::kFailure},
               {-1, SimOutcome::kFailure},
               {-2, SimOutcome::kFailure},
               {INT32_MIN, SimOutcome::kFailure},
               {INT32_MAX, SimOutcome::kFailure}};
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifySimStatus(c.status), c.outcome) << c.status;
  }
}

TEST(PinConfirmation, MatchesOnlyTheSameBytes) {
  const struct {
    std::string pin;
    std::string confirmation;
    bool confirmed;
  } cases[] = {
      {"1234", "1234", true},
      {"", "", true},
      {"1234", "1235", false},
      {"1234", "1234 ", false},
      {" 1234", "1234", false},
      {"abcd", "ABCD", false},
      {"1234", "", false},
      {"", "1234", false},
      {std::string("12\0"
                   "4",
                   4),
       "12", false},
      {"\xc3\xa9", "e\xcc\x81", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PinConfirmed(c.pin, c.confirmation), c.confirmed)
        << "'" << c.pin << "' '" << c.confirmation << "'";
  }
}

}  // namespace
