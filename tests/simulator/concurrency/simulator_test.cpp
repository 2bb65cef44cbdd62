// All nine methods served by 16 threads at once against the modem simulator: every request is
// answered once, with success or 4300 (a busy SIM, a connection under way), and correct PINs
// never wear a SIM down, however the calls interleave.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "hammer.h"
#include "jsonvalues.h"
#include "methodcalls.h"

namespace {

constexpr int kThreads = 16;
constexpr std::chrono::milliseconds kDuration(3000);

Json::Value SimData(const std::string& id) {
  const std::vector<fakes::Answer> answers =
      ServeOnce(ExampleRequest("get", ParamsTaken::kAll, Object({{"id", id}})));
  EXPECT_EQ(answers.size(), 1u);
  return answers.empty() ? Json::Value() : answers.front().data;
}

TEST(SimulatorConcurrencyTest, SixteenThreadsAreEachAnsweredAndLeaveTheSimsSound) {
  // The default modems, in memory.
  ::unsetenv("USBMODEM_SIM_STATE");
  const Json::Value usb0 = Object({{"id", "usb0"}});
  const std::vector<MethodRequest> calls = ExampleRequests(
      ParamsTaken::kRequired,
      {{"get", usb0},
       {"set", Object({{"id", "usb0"}, {"profile", R"({"apn": "internet.example"})"}})},
       {"unlocksim", Object({{"id", "usb1"}, {"pin_current", "0000"}})},
       {"modifypin", usb0},
       {"unlockpuk",
        Object(
            {{"id", "usb1"}, {"puk", "87654321"}, {"pin_new", "0000"}, {"pin_confirm", "0000"}})},
       {"connect", usb0},
       {"disconnect", usb0}});
  const std::vector<Tally> tallies = Hammer(calls, kThreads, kDuration);
  ReportServed(tallies, kThreads);
  for (size_t call = 0; call < calls.size(); ++call) {
    SCOPED_TRACE(calls[call].method);
    const Tally& tally = tallies[call];
    EXPECT_GE(tally.served, static_cast<size_t>(kThreads));
    EXPECT_EQ(tally.misanswered, 0u);
    for (const auto& answer : tally.answers) {
      EXPECT_TRUE(answer.first.success || answer.first.code == 4300) << answer.first.code;
      const std::string method = calls[call].method;
      if (method == "list" || method == "get") {
        EXPECT_TRUE(answer.first.success);
      }
      if (method == "list") {
        EXPECT_EQ(answer.first.data.size(), 2u);
      }
    }
  }
  for (const char* id : {"usb0", "usb1"}) {
    SCOPED_TRACE(id);
    const Json::Value sim = SimData(id);
    EXPECT_EQ(sim["lock_state"], "ready");
    EXPECT_EQ(sim["pin_attempts_left"], 3);
    EXPECT_EQ(sim["puk_attempts_left"], 10);
  }
}

}  // namespace
