// All nine methods served by 16 threads at once against the fake modem service library: every
// request is answered once, and exactly as when it is served alone. And profile updates that
// overlap keep every change that they acknowledge.
#include <gtest/gtest.h>

#include <thread>

#include "hammer.h"
#include "jsonvalues.h"
#include "methodcalls.h"
#include "moduletest.h"

namespace {

constexpr int kThreads = 16;
constexpr std::chrono::milliseconds kDuration(3000);

class ConcurrencyTest : public ModuleTest {};

TEST_F(ConcurrencyTest, SixteenThreadsGetTheAnswersOfRequestsServedAlone) {
  fakes::ModemServiceScript script;
  script.modemIds = {"m1", "m2"};
  script.modemTexts = {{"m1", R"({"id": "m1", "signal": 70})"}, {"m2", R"({"id": "m2"})"}};
  script.simTexts = {{"m1", R"({"lock_state": "ready"})"}};
  script.profileTexts = {{"m1", R"({"apn": "old", "mtu": 1400})"}};
  script.disconnectResult = 0;
  script.recordCalls = false;
  Script(script);
  const std::vector<MethodRequest> calls =
      ExampleRequests(ParamsTaken::kAll, {{"disconnect", Object({{"id", "m2"}})}});
  std::vector<Tally> alone(calls.size());
  for (size_t call = 0; call < calls.size(); ++call) {
    alone[call].Count(ServeOnce(calls[call]));
    ASSERT_EQ(alone[call].answers.size(), 1u) << calls[call].method;
  }

  const std::vector<Tally> tallies = Hammer(calls, kThreads, kDuration);
  ReportServed(tallies, kThreads);
  for (size_t call = 0; call < calls.size(); ++call) {
    SCOPED_TRACE(calls[call].method);
    const Tally& tally = tallies[call];
    EXPECT_GE(tally.served, static_cast<size_t>(kThreads));
    EXPECT_EQ(tally.misanswered, 0u);
    ASSERT_EQ(tally.answers.size(), 1u) << "answers that differ from one request to another";
    EXPECT_EQ(tally.answers.front().first.success, alone[call].answers.front().first.success);
    EXPECT_EQ(tally.answers.front().first.code, alone[call].answers.front().first.code);
    EXPECT_EQ(tally.answers.front().first.data, alone[call].answers.front().first.data);
  }
}

TEST_F(ConcurrencyTest, TwoProfileUpdatesOfOneModemAtOnceKeepBothChanges) {
  fakes::ModemServiceScript script;
  script.profileTexts = {{"m1", R"({"apn": "old", "mtu": 1400})"}};
  script.keepStoredProfiles = true;
  // Long enough for the second update to start reading unless it is kept waiting.
  script.firstProfileReaderWaits = std::chrono::milliseconds(500);
  Script(script);
  const MethodRequest updates[] = {
      ExampleRequest("set", ParamsTaken::kAll, Object({{"profile", R"({"mtu": 1500})"}})),
      ExampleRequest("set", ParamsTaken::kAll),
  };
  std::vector<fakes::Answer> answers[2];
  std::thread first([&] { answers[0] = ServeOnce(updates[0]); });
  std::thread second([&] { answers[1] = ServeOnce(updates[1]); });
  first.join();
  second.join();

  for (const auto& answered : answers) {
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_TRUE(answered.front().success);
  }
  EXPECT_EQ(Parsed(fakes::FakeModemService::Instance().ReadProfile("m1")),
            Parsed(R"({"apn": "new", "mtu": "1500"})"));
}

}  // namespace
