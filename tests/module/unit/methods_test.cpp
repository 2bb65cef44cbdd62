#include <json/json.h>

#include "fakehost.h"
#include "jsonvalues.h"
#include "methods.h"
#include "moduletest.h"

using namespace usbmodem;

using fakes::ModemServiceCall;
using fakes::ModemServiceScript;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using MethodFunction = void (*)(TALU::APIRequest*, TALU::APIResponse*);

class MethodTest : public ModuleTest {
 protected:
  // Serves one request and returns its one answer.
  fakes::Answer Serve(MethodFunction method, Json::Value params) {
    request = fakes::FakeRequest(std::move(params));
    fakes::FakeResponse response;
    method(&request, &response);
    EXPECT_EQ(response.answers.size(), 1u) << "a request gets exactly one answer";
    EXPECT_FALSE(request.nonNullDefault) << "GetParam's default is always JSON null";
    return response.answers.empty() ? fakes::Answer{false, -1, Json::Value()}
                                    : response.answers.front();
  }

  static void ExpectSuccess(const fakes::Answer& answer, const Json::Value& data) {
    EXPECT_TRUE(answer.success);
    EXPECT_EQ(answer.data, data);
    EXPECT_EQ(answer.data.type(), data.type());
  }

  static void ExpectError(const fakes::Answer& answer, int code, const Json::Value& data) {
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, code);
    EXPECT_EQ(answer.data, data);
    EXPECT_EQ(answer.data.type(), data.type());
  }

  fakes::FakeRequest request;
};

const Json::Value kNull;

const Json::Value kFullParams = Object({{"id", "m1"},
                                        {"siminfo", true},
                                        {"profile", "{}"},
                                        {"pin_current", "1111"},
                                        {"pin_protected", true},
                                        {"puk", "12345678"},
                                        {"pin_new", "2222"},
                                        {"pin_confirm", "2222"}});

Json::Value Without(Json::Value params, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    params.removeMember(name);
  }
  return params;
}

// --- Presence tests ---

TEST_F(MethodTest, TheFirstAbsentRequiredParameterIsAnsweredWith4302BeforeAnyRead) {
  const struct {
    const char* method;
    MethodFunction function;
    Json::Value params;
    const char* missing;
    std::vector<std::string> tested;
  } cases[] = {
      {"get", Get, Object({{"siminfo", true}}), "id", {"id"}},
      {"connect", Connect, Object({{"pin_current", "1"}}), "id", {"id"}},
      {"disconnect", Disconnect, Object({}), "id", {"id"}},
      {"set", Set, Object({}), "id", {"id"}},
      {"set", Set, Object({{"id", "m1"}}), "profile", {"id", "profile"}},
      {"unlocksim", UnlockSIM, Without(kFullParams, {"id"}), "id", {"id"}},
      {"unlocksim",
       UnlockSIM,
       Object({{"id", "m1"}, {"puk", "1"}}),
       "pin_current",
       {"id", "pin_current"}},
      {"modifypin", ModyfiPIN, Object({}), "id", {"id"}},
      {"modifypin",
       ModyfiPIN,
       Object({{"id", "m1"}, {"pin_protected", true}}),
       "pin_current",
       {"id", "pin_current"}},
      {"modifypin",
       ModyfiPIN,
       Without(kFullParams, {"pin_protected"}),
       "pin_protected",
       {"id", "pin_current", "pin_protected"}},
      {"unlockpuk", UnlockPUK, Object({}), "id", {"id"}},
      {"unlockpuk", UnlockPUK, Without(kFullParams, {"puk"}), "puk", {"id", "puk"}},
      {"unlockpuk",
       UnlockPUK,
       Object({{"id", "m1"}, {"puk", "1"}}),
       "pin_new",
       {"id", "puk", "pin_new"}},
      {"unlockpuk",
       UnlockPUK,
       Without(kFullParams, {"pin_confirm"}),
       "pin_confirm",
       {"id", "puk", "pin_new", "pin_confirm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " missing " + c.missing);
    Script(ModemServiceScript());
    ExpectError(Serve(c.function, c.params), 4302, Json::Value(c.missing));
    std::vector<std::string> tests;
    for (const std::string& name : c.tested) {
      tests.push_back("HasParam " + name);
    }
    EXPECT_EQ(request.calls, tests);
    EXPECT_THAT(LibraryCalls(), IsEmpty());
    EXPECT_THAT(HandlerLog(), IsEmpty());
  }
}

TEST_F(MethodTest, AValueThatCannotBeConvertedIsAnsweredLikeAnAbsentOne) {
  const Json::Value array(Json::arrayValue);
  const Json::Value object(Json::objectValue);
  const struct {
    const char* method;
    MethodFunction function;
    Json::Value params;
    const char* unusable;
  } cases[] = {
      {"get", Get, Object({{"id", array}}), "id"},
      {"get", Get, Object({{"id", "m1"}, {"siminfo", "true"}}), "siminfo"},
      {"get", Get, Object({{"id", "m1"}, {"siminfo", array}}), "siminfo"},
      {"connect", Connect, Object({{"id", object}}), "id"},
      {"disconnect", Disconnect, Object({{"id", array}}), "id"},
      {"set", Set, Object({{"id", "m1"}, {"profile", object}}), "profile"},
      {"unlocksim", UnlockSIM, Object({{"id", "m1"}, {"pin_current", array}}), "pin_current"},
      {"modifypin", ModyfiPIN,
       Object({{"id", "m1"}, {"pin_current", "1"}, {"pin_protected", "yes"}}), "pin_protected"},
      {"modifypin", ModyfiPIN,
       Object({{"id", "m1"}, {"pin_current", "1"}, {"pin_protected", object}}), "pin_protected"},
      {"modifypin", ModyfiPIN,
       Object(
           {{"id", "m1"}, {"pin_current", "1"}, {"pin_protected", true}, {"pin_confirm", array}}),
       "pin_confirm"},
      {"unlockpuk", UnlockPUK,
       Object({{"id", "m1"}, {"puk", object}, {"pin_new", "1"}, {"pin_confirm", "1"}}), "puk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " unusable " + c.unusable);
    Script(ModemServiceScript());
    ExpectError(Serve(c.function, c.params), 4302, Json::Value(c.unusable));
    EXPECT_THAT(LibraryCalls(), IsEmpty());
  }
}

TEST_F(MethodTest, ScalarValuesAreConvertedAsJsonCppConvertsThem) {
  Serve(Connect, Object({{"id", 7}}));
  Serve(Disconnect, Object({{"id", kNull}}));
  Serve(UnlockSIM, Object({{"id", true}, {"pin_current", 1234}}));
  Serve(ModyfiPIN, Object({{"id", "m1"}, {"pin_current", "1"}, {"pin_protected", 0}}));
  Serve(Get, Object({{"id", "m1"}, {"siminfo", 1}}));
  EXPECT_EQ(LibraryCalls(), (std::vector<ModemServiceCall>{{"Connect", {"7"}},
                                                           {"Disconnect", {""}},
                                                           {"UnlockSIM", {"true", "1234"}},
                                                           {"SetPIN", {"m1", "1", "", "false"}},
                                                           {"GetSimInfo", {"m1"}}}));
}

// --- list ---

TEST_F(MethodTest, ListAnswersTheArrayOfModemData) {
  ModemServiceScript script;
  script.modemIds = {"m1", "m2"};
  script.modemTexts = {{"m1", R"({"id": "m1"})"}, {"m2", R"([2])"}};
  Script(script);
  Json::Value expected(Json::arrayValue);
  expected.append(Object({{"id", "m1"}}));
  expected.append(Json::Value(Json::arrayValue)).append(2);
  ExpectSuccess(Serve(List, Object({{"id", "ignored"}, {"siminfo", true}})), expected);
  EXPECT_THAT(request.calls, IsEmpty());
}

TEST_F(MethodTest, ListWithNoModemAnswersAnEmptyArray) {
  ExpectSuccess(Serve(List, Object({})), Json::Value(Json::arrayValue));
}

TEST_F(MethodTest, AFailedListAnswers4300WithTheArrayAsFarAsItGot) {
  ModemServiceScript script;
  script.modemIds = {"m1", "m2", "m3"};
  script.modemTexts = {{"m1", R"({"id": "m1"})"}, {"m3", R"({"id": "m3"})"}};
  Script(script);
  Json::Value expected(Json::arrayValue);
  expected.append(Object({{"id", "m1"}}));
  ExpectError(Serve(List, Object({})), 4300, expected);
  EXPECT_THAT(LibraryCallNames(), ElementsAre("GetUSBModemList", "GetUSBModem", "GetUSBModem"));

  script.listStatus = -3;
  Script(script);
  ExpectError(Serve(List, Object({})), 4300, Json::Value(Json::arrayValue));
}

// --- get ---

TEST_F(MethodTest, GetReadsSiminfoBeforeIdAndAnswersTheParsedDataUnwrapped) {
  ModemServiceScript script;
  script.modemTexts = {{"m1", R"({"model": "E3372", "signal": 60})"}};
  script.simTexts = {{"m1", R"({"iccid": "8949", "lock": "ready"})"}};
  Script(script);

  ExpectSuccess(Serve(Get, Object({{"id", "m1"}, {"siminfo", true}})),
                Object({{"iccid", "8949"}, {"lock", "ready"}}));
  EXPECT_EQ(request.Reads(), (std::vector<std::string>{"siminfo", "id"}));

  ExpectSuccess(Serve(Get, Object({{"id", "m1"}, {"siminfo", false}})),
                Object({{"model", "E3372"}, {"signal", 60}}));
  ExpectSuccess(Serve(Get, Object({{"id", "m1"}})), Object({{"model", "E3372"}, {"signal", 60}}));
  EXPECT_EQ(request.Reads(), (std::vector<std::string>{"id"}));
  EXPECT_EQ(LibraryCalls(),
            (std::vector<ModemServiceCall>{
                {"GetSimInfo", {"m1"}}, {"GetUSBModem", {"m1"}}, {"GetUSBModem", {"m1"}}}));
}

TEST_F(MethodTest, AFailedGetAnswers4300WithTheResultValueAsTheReaderLeftIt) {
  ModemServiceScript script;
  script.modemTexts = {{"partial", R"({"a": 1, "b": )"}};
  Script(script);
  ExpectError(Serve(Get, Object({{"id", "empty"}})), 4300, kNull);
  ExpectError(Serve(Get, Object({{"id", "partial"}})), 4300, Object({{"a", 1}, {"b", kNull}}));
  ExpectError(Serve(Get, Object({{"id", "empty"}, {"siminfo", true}})), 4300, kNull);
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read usbmodem data from interface [empty]",
                                        "Failed to get usbmodem info for [empty]",
                                        "Failed to read usbmodem data from interface [partial]",
                                        "Failed to get usbmodem info for [partial]",
                                        "Failed to read sim info from interface [empty]",
                                        "Failed to get usbmodem info for [empty]"));
}

// --- connect, disconnect ---

TEST_F(MethodTest, ConnectionMethodsAnswerNullDataEitherWay) {
  ExpectSuccess(Serve(Connect, Object({{"id", ""}, {"siminfo", true}})), kNull);
  ExpectSuccess(Serve(Disconnect, Object({{"id", "m1"}})), kNull);
  ModemServiceScript refusing;
  refusing.connectResult = refusing.disconnectResult = 0;
  Script(refusing);
  ExpectError(Serve(Connect, Object({{"id", "m1"}})), 4300, kNull);
  ExpectError(Serve(Disconnect, Object({{"id", "m1"}})), 4300, kNull);
  EXPECT_EQ(LibraryCalls(),
            (std::vector<ModemServiceCall>{{"Connect", {"m1"}}, {"Disconnect", {"m1"}}}));
  EXPECT_THAT(HandlerLog(),
              ElementsAre("Failed to set connection for [m1]", "Failed to disconnect for [m1]"));
}

// --- set ---

TEST_F(MethodTest, SetHandsTheProfileTextOnAndAnswersNull) {
  ModemServiceScript script;
  script.profileTexts = {{"m1", R"({"apn": "old"})"}};
  Script(script);
  ExpectSuccess(Serve(Set, Object({{"id", "m1"}, {"profile", R"({"apn": "new"})"}})), kNull);
  EXPECT_EQ(request.Reads(), (std::vector<std::string>{"id", "profile"}));
  EXPECT_EQ(LibraryCalls().back(),
            (ModemServiceCall{"SetProfile", {"m1", Object({{"apn", "new"}}).toStyledString()}}));

  ExpectError(Serve(Set, Object({{"id", "m1"}, {"profile", "not json"}})), 4300, kNull);
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read profile from input data"));
}

// --- SIM security ---

TEST_F(MethodTest, SimMethodsCopyTheirParametersIntoTheArgumentObject) {
  const struct {
    const char* method;
    MethodFunction function;
    Json::Value params;
    std::vector<std::string> reads;
    ModemServiceCall call;
  } cases[] = {
      {"unlocksim", UnlockSIM, kFullParams, {"id", "pin_current"}, {"UnlockSIM", {"m1", "1111"}}},
      {"unlocksim",
       UnlockSIM,
       Object({{"id", "m1"}, {"pin_current", ""}}),
       {"id", "pin_current"},
       {"UnlockSIM", {"m1", ""}}},
      {"modifypin",
       ModyfiPIN,
       kFullParams,
       {"id", "pin_current", "pin_protected", "pin_new", "pin_confirm"},
       {"SetPIN", {"m1", "1111", "2222", "true"}}},
      {"modifypin",
       ModyfiPIN,
       Object({{"id", "m1"}, {"pin_current", "1111"}, {"pin_protected", true}}),
       {"id", "pin_current", "pin_protected"},
       {"SetPIN", {"m1", "1111", "", "true"}}},
      {"modifypin",
       ModyfiPIN,
       Object({{"id", "m1"},
               {"pin_current", "1111"},
               {"pin_protected", false},
               {"pin_new", "2222"},
               {"pin_confirm", "3333"}}),
       {"id", "pin_current", "pin_protected", "pin_new", "pin_confirm"},
       {"SetPIN", {"m1", "1111", "", "false"}}},
      {"unlockpuk",
       UnlockPUK,
       kFullParams,
       {"id", "puk", "pin_new", "pin_confirm"},
       {"UnlockPIN", {"m1", "12345678", "2222"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    Script(ModemServiceScript());
    ExpectSuccess(Serve(c.function, c.params), kNull);
    EXPECT_EQ(request.Reads(), c.reads);
    EXPECT_EQ(LibraryCalls(), std::vector<ModemServiceCall>{c.call});
  }
}

TEST_F(MethodTest, ANewPinWithoutConfirmationReachesTheHandlerAndFailsThere) {
  ExpectError(Serve(ModyfiPIN, Object({{"id", "m1"},
                                       {"pin_current", "1111"},
                                       {"pin_protected", true},
                                       {"pin_new", "2222"}})),
              4300, kNull);
  EXPECT_EQ(request.Reads(),
            (std::vector<std::string>{"id", "pin_current", "pin_protected", "pin_new"}));
  ExpectError(
      Serve(UnlockPUK,
            Object(
                {{"id", "m1"}, {"puk", "12345678"}, {"pin_new", "2222"}, {"pin_confirm", "2223"}})),
      4300, kNull);
  EXPECT_THAT(LibraryCalls(), IsEmpty());
  EXPECT_THAT(HandlerLog(), ElementsAre("new pin and confirm pin aren't same",
                                        "new pin and confirm pin aren't same"));
}

TEST_F(MethodTest, BusyAndFailedSimOperationsBothAnswer4300WithNull) {
  for (int status : {2, 3, -1}) {
    ModemServiceScript script;
    script.unlockSimStatus = script.setPinStatus = script.unlockPinStatus = status;
    Script(script);
    ExpectError(Serve(UnlockSIM, kFullParams), 4300, kNull);
    ExpectError(Serve(ModyfiPIN, kFullParams), 4300, kNull);
    ExpectError(Serve(UnlockPUK, kFullParams), 4300, kNull);
    EXPECT_EQ(HandlerLog().size(), 3u);
  }
}

// --- Exceptions ---

TEST_F(MethodTest, AnExceptionFromTheLibraryOrTheHostPassesThroughWithNoAnswer) {
  const struct {
    MethodFunction function;
    const char* throwIn;
    const char* throwOnGetParam;
  } cases[] = {
      {List, "GetUSBModem", ""}, {Get, "GetSimInfo", ""},        {Set, "SetProfile", ""},
      {Connect, "Connect", ""},  {Disconnect, "Disconnect", ""}, {UnlockSIM, "UnlockSIM", ""},
      {ModyfiPIN, "SetPIN", ""}, {UnlockPUK, "UnlockPIN", ""},   {ModyfiPIN, "", "pin_confirm"},
      {Get, "", "id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.throwIn) + c.throwOnGetParam);
    ModemServiceScript script;
    script.modemIds = {"m1"};
    script.modemTexts = script.profileTexts = {{"m1", "{}"}};
    script.throwIn = c.throwIn;
    Script(script);
    fakes::FakeRequest thrower(kFullParams);
    thrower.throwOnGetParam = c.throwOnGetParam;
    fakes::FakeResponse response;
    try {
      c.function(&thrower, &response);
      ADD_FAILURE() << "nothing thrown";
    } catch (const fakes::FakeModemServiceError&) {
    } catch (const fakes::FakeHostError&) {
    }
    EXPECT_THAT(response.answers, IsEmpty());
  }
}

}  // namespace
