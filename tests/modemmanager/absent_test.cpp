// The module's methods on a bus where ModemManager is not running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakehost.h"
#include "jsonvalues.h"
#include "methods.h"
#include "syslogcapture.h"
#include "taluwireless/usbmodem_ui.h"

using namespace usbmodem;

namespace {

using MethodFunction = void (*)(TALU::APIRequest*, TALU::APIResponse*);

// Gives the first answer. A method that never answers yields code -1, which fails the caller's
// check for 4300 instead of reading from an empty list.
fakes::Answer Serve(MethodFunction method, Json::Value params) {
  fakes::FakeRequest request(std::move(params));
  fakes::FakeResponse response;
  method(&request, &response);
  return response.answers.empty() ? fakes::Answer{false, -1, Json::Value()}
                                  : response.answers.front();
}

TEST(WithoutModemManager, EveryMethodAnswers4300AndTheLibrarySaysWhy) {
  fakes::ClearLog();
  struct Case {
    MethodFunction method;
    Json::Value params;
  };
  const Case cases[] = {
      {List, Object({})},
      {Get, Object({{"id", "a"}})},
      {UnlockSIM, Object({{"id", "a"}, {"pin_current", "1234"}})},
      {Connect, Object({{"id", "a"}})},
  };
  for (const Case& c : cases) {
    const fakes::Answer answer = Serve(c.method, c.params);
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, 4300);
  }
  std::vector<std::string> lines;
  for (const fakes::LogLine& line : fakes::CapturedLog()) {
    lines.push_back(line.text.substr(line.text.find(' ') + 1));
  }
  EXPECT_EQ(
      lines,
      (std::vector<std::string>{
          "GetUSBModemList: ModemManager is not running", "Failed to get usbmodem list",
          "Failed to init modem list", "GetUSBModem [a]: ModemManager is not running",
          "Failed to read usbmodem data from interface [a]", "Failed to get usbmodem info for [a]",
          "UnlockSIM [a]: ModemManager is not running", "Failed to unlock sim for [a]",
          "Connect [a]: ModemManager is not running", "Failed to set connection for [a]"}));
  std::vector<std::string> ids;
  EXPECT_LT(taluwireless::usbmodem_ui::GetUSBModemList(ids), 0);
  EXPECT_EQ(taluwireless::usbmodem_ui::UnlockSIM("a", "1234"), -3);
}

}  // namespace
