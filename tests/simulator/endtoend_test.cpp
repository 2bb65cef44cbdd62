// The module's methods against the simulator itself, as a host serves them.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fakehost.h"
#include "jsonvalues.h"
#include "methods.h"
#include "serving.h"
#include "syslogcapture.h"
#include "tempdir.h"

using namespace usbmodem;

namespace {

// The library reads USBMODEM_SIM_STATE at its first call, so the process has one state file;
// each test puts the example modems back into it, and the library picks them up.
const std::string& StatePath() {
  // A function-local static is initialised on the first call, so the tests in this process share
  // one path. SetUp makes that call before a test body reaches the library.
  static const std::string path = FileForTheProcess("USBMODEM_SIM_STATE", "modems.json");
  return path;
}

class SimulatedModemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Undoes what an earlier test left behind, such as a changed PIN or an unlocked SIM, so the
    // tests can run in any order. The log is cleared as well, because HandlerLog is compared as a
    // whole.
    ReplaceFile(StatePath(), ReadFile(EXAMPLE_STATE_FILE));
    fakes::ClearLog();
  }

  // Fetches one modem through the module's Get. The tests pass siminfo as true when they read SIM
  // fields such as lock_state or pin_attempts_left. The check is an EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value.
  static Json::Value Data(const std::string& id, bool siminfo = false) {
    const fakes::Answer answer = Serve(Get, Object({{"id", id}, {"siminfo", siminfo}}));
    EXPECT_TRUE(answer.success);
    return answer.data;
  }

  // The handler's log lines without their "usbmodemhandler.cpp:LINE " prefix.
  static std::vector<std::string> HandlerLog() {
    std::vector<std::string> texts;
    for (const fakes::LogLine& line : fakes::CapturedLog()) {
      // The simulator's own reasons come beside the module's lines; the module's are checked here.
      if (line.text.rfind("usbmodem simulator: ", 0) == 0) {
        continue;
      }
      const std::string prefix = "usbmodemhandler.cpp:";
      const size_t space = line.text.find(' ');
      const bool handlers = line.text.rfind(prefix, 0) == 0 && space != std::string::npos;
      texts.push_back(handlers ? line.text.substr(space + 1) : "unexpected: " + line.text);
    }
    return texts;
  }
};

// The wrong PIN takes the attempts from 3 to 2, and the right one puts them back to 3. The modem
// then moves from "locked" to "registered" without a further call.
TEST_F(SimulatedModemsTest, ListsTheModemsAndUnlocksTheLockedSim) {
  const fakes::Answer list = Serve(List, Object({}));
  ASSERT_TRUE(list.success);
  ASSERT_EQ(list.data.size(), 2u);
  EXPECT_EQ(list.data[0]["id"], "usb0");
  EXPECT_EQ(list.data[1]["state"], "locked");

  ExpectFailure(UnlockSIM, Object({{"id", "usb1"}, {"pin_current", "1111"}}));
  EXPECT_EQ(Data("usb1", true)["pin_attempts_left"], 2);
  ExpectSuccess(UnlockSIM, Object({{"id", "usb1"}, {"pin_current", "0000"}}));
  EXPECT_EQ(Data("usb1", true)["lock_state"], "ready");
  EXPECT_EQ(Data("usb1", true)["pin_attempts_left"], 3);
  EXPECT_EQ(Data("usb1")["state"], "registered");
  // One call was refused, so there is one line: the successful calls must log nothing.
  EXPECT_EQ(HandlerLog(), std::vector<std::string>{"Failed to unlock sim for [usb1]"});
}

// Each call depends on the PIN left by the one before: "1234" until the second call succeeds,
// "4321" from then on.
TEST_F(SimulatedModemsTest, SwitchesPinProtectionAndChangesThePin) {
  ExpectSuccess(ModyfiPIN,
                Object({{"id", "usb0"}, {"pin_current", "1234"}, {"pin_protected", false}}));
  EXPECT_EQ(Data("usb0", true)["pin_protected"], false);
  ExpectSuccess(ModyfiPIN, Object({{"id", "usb0"},
                                   {"pin_current", "1234"},
                                   {"pin_protected", true},
                                   {"pin_new", "4321"},
                                   {"pin_confirm", "4321"}}));
  EXPECT_EQ(Data("usb0", true)["pin_protected"], true);
  // The old PIN must no longer work.
  ExpectFailure(ModyfiPIN,
                Object({{"id", "usb0"}, {"pin_current", "1234"}, {"pin_protected", false}}));
  // Protection is already on and no new PIN is given, so this changes nothing, yet the module has
  // to report success.
  ExpectSuccess(ModyfiPIN,
                Object({{"id", "usb0"}, {"pin_current", "4321"}, {"pin_protected", true}}));
  // The current PIN is right here; the differing confirmation alone makes the call fail, and it
  // has its own log text.
  ExpectFailure(ModyfiPIN, Object({{"id", "usb0"},
                                   {"pin_current", "4321"},
                                   {"pin_protected", true},
                                   {"pin_new", "5555"},
                                   {"pin_confirm", "5556"}}));
  EXPECT_EQ(HandlerLog(), (std::vector<std::string>{"Failed to change pin setting for [usb0]",
                                                    "new pin and confirm pin aren't same"}));
}

TEST_F(SimulatedModemsTest, ThreeWrongPinsLeadToThePukPath) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    ExpectFailure(UnlockSIM, Object({{"id", "usb1"}, {"pin_current", "9999"}}));
  }
  EXPECT_EQ(Data("usb1", true)["lock_state"], "sim-puk");
  // With the attempts used up, even the right PIN is refused until the PUK has been given. This is
  // the fourth unlock failure in the log below.
  ExpectFailure(UnlockSIM, Object({{"id", "usb1"}, {"pin_current", "0000"}}));
  const Json::Value wrongPuk =
      Object({{"id", "usb1"}, {"puk", "11111111"}, {"pin_new", "2580"}, {"pin_confirm", "2580"}});
  ExpectFailure(UnlockPUK, wrongPuk);
  // A wrong PUK costs one of ten attempts, and the right one below restores both counters.
  EXPECT_EQ(Data("usb1", true)["puk_attempts_left"], 9);
  ExpectSuccess(
      UnlockPUK,
      Object({{"id", "usb1"}, {"puk", "87654321"}, {"pin_new", "2580"}, {"pin_confirm", "2580"}}));
  const Json::Value sim = Data("usb1", true);
  EXPECT_EQ(sim["lock_state"], "ready");
  EXPECT_EQ(sim["pin_attempts_left"], 3);
  EXPECT_EQ(sim["puk_attempts_left"], 10);
  // Shows that the PIN chosen with the PUK is now the card's PIN, since a wrong current PIN would
  // be refused.
  ExpectSuccess(ModyfiPIN,
                Object({{"id", "usb1"}, {"pin_current", "2580"}, {"pin_protected", true}}));
  EXPECT_EQ(HandlerLog(), (std::vector<std::string>{
                              "Failed to unlock sim for [usb1]", "Failed to unlock sim for [usb1]",
                              "Failed to unlock sim for [usb1]", "Failed to unlock sim for [usb1]",
                              "Failed to unlock pin with puk for [usb1]"}));
}

// Covers three refusals: a modem whose SIM is still locked, a second disconnect, and an id that
// does not exist. Each leaves one line in the log, in call order.
TEST_F(SimulatedModemsTest, ConnectsOnlyTheReadyModem) {
  ExpectFailure(Connect, Object({{"id", "usb1"}}));
  ExpectSuccess(Connect, Object({{"id", "usb0"}}));
  const Json::Value connected = Data("usb0");
  EXPECT_EQ(connected["state"], "connected");
  EXPECT_NE(connected["ip_address"].asString(), "");
  ExpectSuccess(Disconnect, Object({{"id", "usb0"}}));
  EXPECT_EQ(Data("usb0")["state"], "registered");
  ExpectFailure(Disconnect, Object({{"id", "usb0"}}));
  ExpectFailure(Connect, Object({{"id", "usb7"}}));
  EXPECT_EQ(HandlerLog(), (std::vector<std::string>{"Failed to set connection for [usb1]",
                                                    "Failed to disconnect for [usb0]",
                                                    "Failed to set connection for [usb7]"}));
}

TEST_F(SimulatedModemsTest, ChangesTheApnAndRefusesABadValue) {
  ExpectSuccess(Set, Object({{"id", "usb0"},
                             {"profile", R"({"apn": "internet.v6.telekom", "roaming": true})"}}));
  const Json::Value profile = Data("usb0")["profile"];
  EXPECT_EQ(profile["apn"], "internet.v6.telekom");
  EXPECT_EQ(profile["roaming"], true);
  // The profile inside the modem data must not carry the password field at all, not even an empty
  // one.
  EXPECT_FALSE(profile.isMember("password"));
  // The profile from the first call stays in place when this one is refused, so the MTU is still
  // 1500.
  ExpectFailure(Set, Object({{"id", "usb0"}, {"profile", R"({"mtu": "jumbo"})"}}));
  EXPECT_EQ(Data("usb0")["profile"]["mtu"], 1500);
  EXPECT_EQ(HandlerLog(), std::vector<std::string>{"Failed set profile for [usb0]"});
}

// The example of a fresh SIM on a network that wants an APN, as ModemManager's 3GPP connection
// does: a connect without one fails and says why, and the same connect with one succeeds.
TEST_F(SimulatedModemsTest, ConnectsAFreshSimOnlyOnceItHasAnApn) {
  ReplaceFile(StatePath(), ReadFile(FRESH_SIM_STATE_FILE));
  EXPECT_EQ(Data("usb0")["profile"]["apn"], "");
  EXPECT_EQ(Data("usb0")["state"], "registered");
  ExpectFailure(Connect, Object({{"id", "usb0"}}));
  EXPECT_EQ(Data("usb0")["state"], "registered");
  std::vector<std::string> lines;
  for (const fakes::LogLine& line : fakes::CapturedLog()) {
    lines.push_back(line.text);
  }
  EXPECT_EQ(lines.front(),
            "usbmodem simulator: the network needs an APN, and the profile sets none");
  EXPECT_EQ(HandlerLog(), std::vector<std::string>{"Failed to set connection for [usb0]"});
  ExpectSuccess(Set, Object({{"id", "usb0"}, {"profile", R"({"apn": "internet.telekom"})"}}));
  ExpectSuccess(Connect, Object({{"id", "usb0"}}));
  EXPECT_EQ(Data("usb0")["state"], "connected");
}

}  // namespace
