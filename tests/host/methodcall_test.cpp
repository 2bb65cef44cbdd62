// One call of a method function: its answer read back, its faults caught and logged.
#include "methodcall.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "jsonvalues.h"
#include "syslogcapture.h"

namespace {

using Kind = webapihost::CallOutcome::Kind;

void EchoesPin(TALU::APIRequest* request, TALU::APIResponse* response) {
  response->SetSuccess(request->GetParam("pin", Json::Value()));
}
void AnswersNull(TALU::APIRequest*, TALU::APIResponse* response) {
  response->SetSuccess(Json::Value());
}
void Fails(TALU::APIRequest*, TALU::APIResponse* response) {
  response->SetError(4300, Parsed("[1, 2]"));
}
void Throws(TALU::APIRequest*, TALU::APIResponse*) {
  throw std::runtime_error("the modem went away");
}
void ThrowsAnInt(TALU::APIRequest*, TALU::APIResponse*) { throw 7; }
void SetsNoAnswer(TALU::APIRequest*, TALU::APIResponse*) {}
void AnswersTwice(TALU::APIRequest*, TALU::APIResponse* response) {
  response->SetSuccess(Json::Value(1));
  response->SetSuccess(Json::Value(2));
}

struct Call {
  const char* name;
  webapihost::MethodFunction function;
  Kind kind;
  int code;
  Json::Value data;
  const char* logged;  // empty: nothing
};

void PrintTo(const Call& value, std::ostream* out) { *out << value.name; }

class MethodCalls : public ::testing::TestWithParam<Call> {};

TEST_P(MethodCalls, GiveTheOneAnswerOrAnInternalFaultThatIsLoggedWithoutParameters) {
  fakes::ClearLog();
  const webapihost::MethodRow row{"Test.Api", GetParam().name, 1, GetParam().function};

  const webapihost::CallOutcome outcome =
      webapihost::CallMethod(row, Parsed(R"({"pin": "9876"})"), nullptr, {});

  EXPECT_EQ(outcome.kind, GetParam().kind);
  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_EQ(outcome.data, GetParam().data);
  const auto log = fakes::CapturedTexts();
  if (std::string(GetParam().logged).empty()) {
    EXPECT_TRUE(log.empty());
  } else {
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "webapi-host: Test.Api." + std::string(GetParam().name) + " " + GetParam().logged);
  }
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("9876"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    MethodCall, MethodCalls,
    ::testing::Values(
        Call{"echo", &EchoesPin, Kind::kSuccess, 0, Json::Value("9876"), ""},
        Call{"null", &AnswersNull, Kind::kSuccess, 0, Json::Value(), ""},
        Call{"fail", &Fails, Kind::kModuleError, 4300, Parsed("[1, 2]"), ""},
        Call{"throw", &Throws, Kind::kInternal, 0, Json::Value(), "threw: the modem went away"},
        Call{"throwint", &ThrowsAnInt, Kind::kInternal, 0, Json::Value(),
             "threw something that is not a std::exception"},
        Call{"silent", &SetsNoAnswer, Kind::kInternal, 0, Json::Value(), "set no answer"},
        Call{"twice", &AnswersTwice, Kind::kInternal, 0, Json::Value(), "answered more than once"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MethodCall, CallsByRpcNameAndReportsAnUnknownName) {
  const APIMethodEntry rows[] = {{"Test.Api", 1, "echo", &EchoesPin},
                                 {nullptr, 0, nullptr, nullptr}};
  webapihost::ServedMethods table;
  table.AddRows(rows, "module");

  EXPECT_EQ(webapihost::CallByName(table, {"Test.Api.echo", Json::Value(1), std::nullopt},
                                   Parsed(R"({"pin": "1"})"), nullptr)
                .data,
            Json::Value("1"));
  EXPECT_EQ(webapihost::CallByName(table, {"Test.Api.other", Json::Value(2), std::nullopt},
                                   Json::Value(), nullptr)
                .kind,
            Kind::kUnknownMethod);
}

// rpc.discover: the host's own answer wins over a module's method of that name, which GET /api
// still lists as the module's.
TEST(MethodCall, AnswersAHostsOwnMethodInPlaceOfAModulesAndListsOnlyTheModules) {
  const APIMethodEntry rows[] = {{"rpc", 1, "discover", &EchoesPin},
                                 {nullptr, 0, nullptr, nullptr}};
  webapihost::ServedMethods table;
  table.AddRows(rows, "module");
  table.AddAnswer("rpc.discover", Json::Value("document"));

  const webapihost::CallOutcome outcome = webapihost::CallByName(
      table, {"rpc.discover", Json::Value(1), std::nullopt}, Parsed(R"({"pin": "1"})"), nullptr);
  EXPECT_EQ(outcome.kind, Kind::kSuccess);
  EXPECT_EQ(outcome.data, Json::Value("document"));
  const Json::Value described = table.Describe();
  ASSERT_EQ(described.size(), 1u);
  EXPECT_EQ(described[0]["methods"], Parsed(R"([{"method": "discover", "number": 1}])"));
}

}  // namespace
