// The library's failure line: a secret that ModemManager's reason quotes never reaches the log.
#include "failurelog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syslogcapture.h"

namespace mmservice {
namespace {

TEST(FailureLogTest, MasksEverySecretTheReasonQuotesBeforeEscapingIt) {
  const struct {
    const char* what;
    std::string reason;
    std::vector<std::string> secrets;
    std::string logged;
  } cases[] = {
      {"twice", "PIN 1234 refused, 1234 is wrong", {"1234"}, "PIN *** refused, *** is wrong"},
      {"next to escaped bytes", "PIN\n1234\x1b[0m", {"1234"}, "PIN\\n***\\x1b[0m"},
      {"with a backslash of its own",
       R"(password pa\ss refused)",
       {R"(pa\ss)"},
       "password *** refused"},
      {"an empty one beside another", "PIN 1234", {"", "1234"}, "PIN ***"},
      {"only an empty one", "no code quoted", {""}, "no code quoted"},
      {"one inside another, the shorter first",
       "new PIN 123456 and PIN 1234",
       {"1234", "123456"},
       "new PIN *** and PIN ***"},
      {"one inside another, the longer first",
       "PUK 12345678, PIN 1234",
       {"12345678", "1234"},
       "PUK ***, PIN ***"},
      {"twice back to back", "PIN 12341234 refused", {"1234"}, "PIN ****** refused"},
      {"three times back to back", "secretsecretsecret", {"secret"}, "*********"},
      {"a mask's own stars", "PIN * is *", {"*"}, "PIN *** is ***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::ClearLog();
    LogFailure("SetPIN", "usb0", c.reason, c.secrets);
    EXPECT_EQ(fakes::CapturedTexts(),
              std::vector<std::string>{"taluusbmodem: SetPIN [usb0]: " + c.logged});
  }
}

}  // namespace
}  // namespace mmservice
