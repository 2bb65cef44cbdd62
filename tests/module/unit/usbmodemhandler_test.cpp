#include "usbmodemhandler.h"

#include <json/json.h>

#include "jsonvalues.h"
#include "moduletest.h"

using namespace usbmodem;

using fakes::ModemServiceCall;
using fakes::ModemServiceScript;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

ModemServiceScript ThreeModems() {
  ModemServiceScript script;
  script.modemIds = {"m1", "m2", "m3"};
  script.modemTexts = {{"m1", R"({"id": "m1", "signal": 70})"},
                       {"m2", R"({"id": "m2"})"},
                       {"m3", R"({"id": "m3"})"}};
  return script;
}

class HandlerTest : public ModuleTest {
 protected:
  USBModemHandler handler;
};

// --- Inventory ---

TEST_F(HandlerTest, ListAppendsEveryModemsDataInListOrder) {
  Script(ThreeModems());
  Json::Value result;
  EXPECT_TRUE(handler.ListModemInfo(result));
  ASSERT_TRUE(result.isArray());
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], Parsed(R"({"id": "m1", "signal": 70})"));
  EXPECT_EQ(result[2]["id"], "m3");
  EXPECT_THAT(LibraryCallNames(),
              ElementsAre("GetUSBModemList", "GetUSBModem", "GetUSBModem", "GetUSBModem"));
  EXPECT_THAT(HandlerLog(), IsEmpty());
}

TEST_F(HandlerTest, ListWithNoModemIsAnEmptyArray) {
  Json::Value result = "leftover";
  EXPECT_TRUE(handler.ListModemInfo(result));
  EXPECT_EQ(result, Json::Value(Json::arrayValue));
}

TEST_F(HandlerTest, ListCountsOnlyANegativeListStatusAsFailure) {
  for (int status : {0, 1, 7}) {
    ModemServiceScript script = ThreeModems();
    script.listStatus = status;
    Script(script);
    USBModemHandler fresh;
    Json::Value result;
    EXPECT_TRUE(fresh.ListModemInfo(result)) << status;
    EXPECT_EQ(result.size(), 3u) << status;
  }
}

TEST_F(HandlerTest, ListWhoseModemListFailsLeavesAnEmptyArrayAndLogsBothLayers) {
  ModemServiceScript script = ThreeModems();
  script.listStatus = -1;
  Script(script);
  Json::Value result;
  EXPECT_FALSE(handler.ListModemInfo(result));
  EXPECT_EQ(result, Json::Value(Json::arrayValue));
  EXPECT_THAT(LibraryCallNames(), ElementsAre("GetUSBModemList"));
  EXPECT_THAT(HandlerLog(),
              ElementsAre("Failed to get usbmodem list", "Failed to init modem list"));
}

TEST_F(HandlerTest, ListStopsAtTheFirstModemWhoseDataDoesNotParse) {
  ModemServiceScript script = ThreeModems();
  script.modemTexts["m2"] = "";
  Script(script);
  Json::Value result;
  EXPECT_FALSE(handler.ListModemInfo(result));
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0]["id"], "m1");
  EXPECT_EQ(LibraryCalls(),
            (std::vector<ModemServiceCall>{
                {"GetUSBModemList", {}}, {"GetUSBModem", {"m1"}}, {"GetUSBModem", {"m2"}}}));
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read usbmodem data from interface [m2]",
                                        "Failed to get usbmodem info for [m2]"));
}

TEST_F(HandlerTest, ModemAndSimReadsParseAnyTopLevelValueAndComments) {
  ModemServiceScript script;
  script.modemTexts = {{"array", "[1, 2]"}, {"number", "42"}, {"commented", "// c\n{\"a\": 1}"}};
  script.simTexts = {{"array", R"(["sim"])"}};
  Script(script);
  Json::Value array;
  Json::Value number;
  Json::Value commented;
  Json::Value sim;
  EXPECT_TRUE(handler.GetModemData("array", array));
  EXPECT_TRUE(handler.GetModemData("number", number));
  EXPECT_TRUE(handler.GetModemData("commented", commented));
  EXPECT_TRUE(handler.GetSimInfo("array", sim));
  EXPECT_EQ(array, Parsed("[1, 2]"));
  EXPECT_EQ(number, 42);
  EXPECT_EQ(commented["a"], 1);
  EXPECT_EQ(sim, Parsed(R"(["sim"])"));
  EXPECT_EQ(LibraryCalls().back(), (ModemServiceCall{"GetSimInfo", {"array"}}));
  EXPECT_THAT(HandlerLog(), IsEmpty());
}

TEST_F(HandlerTest, FailedReadsLogTheInnerOperationFirstThenTheSameOuterLine) {
  Json::Value modem;
  Json::Value sim;
  EXPECT_FALSE(handler.GetModemData("m1", modem));
  EXPECT_FALSE(handler.GetSimInfo("m1", sim));
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read usbmodem data from interface [m1]",
                                        "Failed to get usbmodem info for [m1]",
                                        "Failed to read sim info from interface [m1]",
                                        "Failed to get usbmodem info for [m1]"));
}

TEST_F(HandlerTest, AFailedReadKeepsWhatTheReaderStoredBeforeItStopped) {
  ModemServiceScript script;
  script.modemTexts = {{"m1", R"({"a": 1, "b": )"}};
  Script(script);
  Json::Value result;
  EXPECT_FALSE(handler.GetModemData("m1", result));
  EXPECT_EQ(result["a"], 1);
}

TEST_F(HandlerTest, ATextNestedTooDeepIsATextThatDoesNotParse) {
  ModemServiceScript script;
  script.modemTexts = {{"deep", std::string(5000, '[')}};
  script.simTexts = {{"deep", std::string(5000, '{')}};
  Script(script);
  Json::Value modem;
  Json::Value sim;
  EXPECT_FALSE(handler.GetModemData("deep", modem));
  EXPECT_FALSE(handler.GetSimInfo("deep", sim));
  EXPECT_EQ(HandlerLog().size(), 4u);
}

// --- Connection control ---

TEST_F(HandlerTest, ConnectionCallsPassTheIdAndTestOnlyAgainstZero) {
  struct Case {
    bool (USBModemHandler::*operation)(const std::string&);
    const char* function;
    int result;
    bool succeeds;
    const char* logged;
  };
  const Case cases[] = {
      {&USBModemHandler::SetConnection, "Connect", 1, true, nullptr},
      {&USBModemHandler::SetConnection, "Connect", -5, true, nullptr},
      {&USBModemHandler::SetConnection, "Connect", 0, false, "Failed to set connection for [m1]"},
      {&USBModemHandler::SetDisconnection, "Disconnect", 3, true, nullptr},
      {&USBModemHandler::SetDisconnection, "Disconnect", 0, false, "Failed to disconnect for [m1]"},
  };
  for (const Case& c : cases) {
    ModemServiceScript script;
    script.connectResult = script.disconnectResult = c.result;
    Script(script);
    EXPECT_EQ((handler.*c.operation)("m1"), c.succeeds) << c.function << " " << c.result;
    EXPECT_EQ(LibraryCalls(), (std::vector<ModemServiceCall>{{c.function, {"m1"}}}));
    EXPECT_EQ(HandlerLog(),
              c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
  }
}

TEST_F(HandlerTest, LoggedIdsAreDataNeverFormat) {
  ModemServiceScript script;
  script.disconnectResult = 0;
  Script(script);
  const std::string id = "%s%n%d next";
  EXPECT_FALSE(handler.SetDisconnection(id));
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed to disconnect for [" + id + "]"));
}

// --- Profile update ---

Json::Value ProfileArgs(const std::string& id, const std::string& profile) {
  Json::Value args;
  args["id"] = id;
  args["profile"] = profile;
  return args;
}

class ProfileTest : public HandlerTest {
 protected:
  void SetUp() override {
    HandlerTest::SetUp();
    ModemServiceScript script;
    script.profileTexts = {{"m1", R"({"apn": "old", "mtu": 1400, "roaming": false})"}};
    Script(script);
  }

  // The profile text that SetProfile stored, parsed.
  static Json::Value Stored() {
    const auto calls = LibraryCalls();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls.back().function, "SetProfile");
    return calls.size() == 2 ? Parsed(calls.back().args.at(1)) : Json::Value();
  }
};

TEST_F(ProfileTest, MergesTheInputIntoTheCurrentProfileAndStoresItStyled) {
  EXPECT_TRUE(handler.SetProfile(ProfileArgs("m1", R"({"apn": "internet", "mtu": 1500})")));
  const auto calls = LibraryCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (ModemServiceCall{"GetProfile", {"m1"}}));
  Json::Value expected = Parsed(R"({"apn": "internet", "mtu": "1500", "roaming": false})");
  EXPECT_EQ(calls[1], (ModemServiceCall{"SetProfile", {"m1", expected.toStyledString()}}));
  EXPECT_THAT(HandlerLog(), IsEmpty());
}

TEST_F(ProfileTest, AnEmptyOrNullInputWritesTheCurrentProfileBack) {
  for (const char* input : {"{}", "null"}) {
    SetUp();
    EXPECT_TRUE(handler.SetProfile(ProfileArgs("m1", input))) << input;
    EXPECT_EQ(Stored(), Parsed(R"({"apn": "old", "mtu": 1400, "roaming": false})")) << input;
  }
}

TEST_F(ProfileTest, ANullCurrentProfileStoresNull) {
  ModemServiceScript script;
  script.profileTexts = {{"m1", "null"}};
  Script(script);
  EXPECT_TRUE(handler.SetProfile(ProfileArgs("m1", R"({"apn": "x"})")));
  EXPECT_EQ(LibraryCalls().back().args.at(1), "null\n");
}

TEST_F(ProfileTest, ArgumentsWithoutIdOrProfileCallNothing) {
  Json::Value noId;
  Json::Value noProfile;
  noId["profile"] = "{}";
  noProfile["id"] = "m1";
  EXPECT_FALSE(handler.SetProfile(noId));
  EXPECT_FALSE(handler.SetProfile(noProfile));
  EXPECT_THAT(LibraryCalls(), IsEmpty());
  EXPECT_THAT(HandlerLog(), ElementsAre("input args for profile setting has empty value",
                                        "input args for profile setting has empty value"));
}

TEST_F(ProfileTest, AnEmptyIdIsHandedOnUnchanged) {
  EXPECT_FALSE(handler.SetProfile(ProfileArgs("", "{}")));
  EXPECT_EQ(LibraryCalls(), (std::vector<ModemServiceCall>{{"GetProfile", {""}}}));
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read profile from interface []"));
}

TEST_F(ProfileTest, ACurrentProfileThatIsNoProfileFailsBeforeTheInputIsParsed) {
  for (const char* current : {"", "{", "[1]", "\"text\"", "3"}) {
    ModemServiceScript script;
    script.profileTexts = {{"m1", current}};
    Script(script);
    EXPECT_FALSE(handler.SetProfile(ProfileArgs("m1", "not json either"))) << current;
    EXPECT_THAT(LibraryCallNames(), ElementsAre("GetProfile")) << current;
    EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read profile from interface [m1]")) << current;
  }
}

TEST_F(ProfileTest, AnInputThatIsNoProfileFailsAfterOneFetchAndStoresNothing) {
  const std::string inputs[] = {"",   "{\"apn\": ", "[\"apn\"]",           "true",
                                "12", "\"{}\"",     std::string(3000, '[')};
  for (const std::string& input : inputs) {
    SetUp();
    EXPECT_FALSE(handler.SetProfile(ProfileArgs("m1", input))) << input;
    EXPECT_THAT(LibraryCallNames(), ElementsAre("GetProfile")) << input;
    EXPECT_THAT(HandlerLog(), ElementsAre("Failed to read profile from input data")) << input;
  }
}

TEST_F(ProfileTest, ARefusedStoreIsLoggedWithTheId) {
  ModemServiceScript script;
  script.profileTexts = {{"m1", "{}"}};
  script.setProfileResult = 0;
  Script(script);
  EXPECT_FALSE(handler.SetProfile(ProfileArgs("m1", "{}")));
  EXPECT_THAT(HandlerLog(), ElementsAre("Failed set profile for [m1]"));
}

// --- SIM security ---

TEST_F(HandlerTest, SimStatusesSortIntoSuccessBusyAndFailureForEveryOperation) {
  struct Operation {
    bool (USBModemHandler::*call)(const Json::Value&);
    Json::Value args;
    int ModemServiceScript::*status;
    const char* busy;
    const char* failed;
  };
  const Operation operations[] = {
      {&USBModemHandler::UnlockSIM, Object({{"id", "m1"}, {"pin_current", "1234"}}),
       &ModemServiceScript::unlockSimStatus, "sim is busy when unlock pin for [m1], try again",
       "Failed to unlock sim for [m1]"},
      {&USBModemHandler::ModifyPINSetting,
       Object({{"id", "m1"}, {"pin_current", "1234"}, {"pin_protected", true}}),
       &ModemServiceScript::setPinStatus, "sim is busy when change pin setting for [m1], try again",
       "Failed to change pin setting for [m1]"},
      {&USBModemHandler::UnlockPINWithPUK,
       Object({{"id", "m1"}, {"puk", "12345678"}, {"pin_new", "4321"}, {"pin_confirm", "4321"}}),
       &ModemServiceScript::unlockPinStatus,
       "sim is busy when unlock pin with puk for [m1], try again",
       "Failed to unlock pin with puk for [m1]"},
  };
  struct Status {
    int status;
    bool succeeds;
    bool busy;
  };
  const Status statuses[] = {{0, true, false},   {1, true, false},   {2, false, true},
                             {3, false, false},  {-1, false, false}, {-2, false, false},
                             {255, false, false}};
  for (const Operation& operation : operations) {
    for (const Status& s : statuses) {
      ModemServiceScript script;
      script.*operation.status = s.status;
      Script(script);
      EXPECT_EQ((handler.*operation.call)(operation.args), s.succeeds) << s.status;
      EXPECT_EQ(LibraryCalls().size(), 1u);
      std::vector<std::string> expected;
      if (!s.succeeds) {
        expected.emplace_back(s.busy ? operation.busy : operation.failed);
      }
      EXPECT_EQ(HandlerLog(), expected) << s.status;
    }
  }
}

TEST_F(HandlerTest, SimOperationsHandTheLibraryTheirArgumentsAsGiven) {
  struct Case {
    bool (USBModemHandler::*call)(const Json::Value&);
    Json::Value args;
    ModemServiceCall expected;
  };
  const Case cases[] = {
      {&USBModemHandler::UnlockSIM,
       Object({{"id", "m1"}, {"pin_current", ""}}),
       {"UnlockSIM", {"m1", ""}}},
      {&USBModemHandler::ModifyPINSetting,
       Object({{"id", "m1"},
               {"pin_current", "1111"},
               {"pin_protected", false},
               {"pin_new", "2222"},
               {"pin_confirm", "3333"}}),
       {"SetPIN", {"m1", "1111", "", "false"}}},
      {&USBModemHandler::ModifyPINSetting,
       Object({{"id", "m1"}, {"pin_current", "1111"}, {"pin_protected", true}}),
       {"SetPIN", {"m1", "1111", "", "true"}}},
      {&USBModemHandler::ModifyPINSetting,
       Object({{"id", "m1"},
               {"pin_current", "1111"},
               {"pin_protected", true},
               {"pin_new", "2222"},
               {"pin_confirm", "2222"}}),
       {"SetPIN", {"m1", "1111", "2222", "true"}}},
      {&USBModemHandler::ModifyPINSetting,
       Object({{"id", "m1"}, {"pin_current", "1111"}, {"pin_protected", true}, {"pin_new", ""}}),
       {"SetPIN", {"m1", "1111", "", "true"}}},
      {&USBModemHandler::UnlockPINWithPUK,
       Object({{"id", "m1"}, {"puk", "87654321"}, {"pin_new", "2222"}, {"pin_confirm", "2222"}}),
       {"UnlockPIN", {"m1", "87654321", "2222"}}},
  };
  for (const Case& c : cases) {
    Script(ModemServiceScript());
    EXPECT_TRUE((handler.*c.call)(c.args)) << c.args.toStyledString();
    EXPECT_EQ(LibraryCalls(), std::vector<ModemServiceCall>{c.expected}) << c.args.toStyledString();
    EXPECT_THAT(HandlerLog(), IsEmpty());
  }
}

TEST_F(HandlerTest, SimOperationsWithAMemberMissingCallNothing) {
  struct Case {
    bool (USBModemHandler::*call)(const Json::Value&);
    Json::Value args;
    const char* logged;
  };
  const Case cases[] = {
      {&USBModemHandler::UnlockSIM, Object({{"id", "m1"}}),
       "input args for unlock sim has empty value"},
      {&USBModemHandler::UnlockSIM, Object({{"pin_current", "1234"}}),
       "input args for unlock sim has empty value"},
      {&USBModemHandler::ModifyPINSetting, Object({{"id", "m1"}, {"pin_current", "1234"}}),
       "input args for modify pin setting has empty value"},
      {&USBModemHandler::ModifyPINSetting, Object({{"pin_current", "1"}, {"pin_protected", true}}),
       "input args for modify pin setting has empty value"},
      {&USBModemHandler::UnlockPINWithPUK,
       Object({{"id", "m1"}, {"puk", "12345678"}, {"pin_new", "1234"}}),
       "input args for unlocking pin with puk has empty value"},
      {&USBModemHandler::UnlockPINWithPUK,
       Object({{"puk", "12345678"}, {"pin_new", "1234"}, {"pin_confirm", "1234"}}),
       "input args for unlocking pin with puk has empty value"},
  };
  for (const Case& c : cases) {
    Script(ModemServiceScript());
    EXPECT_FALSE((handler.*c.call)(c.args)) << c.args.toStyledString();
    EXPECT_THAT(LibraryCalls(), IsEmpty());
    EXPECT_THAT(HandlerLog(), ElementsAre(c.logged));
  }
}

TEST_F(HandlerTest, AnUnconfirmedNewPinCallsNothingAndLogsNoSecret) {
  const Json::Value cases[] = {
      Object({{"id", "m1"}, {"pin_current", "1111"}, {"pin_protected", true}, {"pin_new", "2222"}}),
      Object({{"id", "m1"},
              {"pin_current", "1111"},
              {"pin_protected", true},
              {"pin_new", "abcd"},
              {"pin_confirm", "ABCD"}}),
      Object({{"id", "m1"}, {"puk", "87654321"}, {"pin_new", "2222"}, {"pin_confirm", "2222 "}}),
      Object({{"id", "m1"}, {"puk", "87654321"}, {"pin_new", "2222"}, {"pin_confirm", "2223"}}),
  };
  for (const Json::Value& args : cases) {
    Script(ModemServiceScript());
    const bool viaPuk = args.isMember("puk");
    EXPECT_FALSE(viaPuk ? handler.UnlockPINWithPUK(args) : handler.ModifyPINSetting(args));
    EXPECT_THAT(LibraryCalls(), IsEmpty());
    EXPECT_THAT(HandlerLog(), ElementsAre("new pin and confirm pin aren't same"));
  }
}

TEST_F(HandlerTest, NoSimLogLineCarriesAPinOrPuk) {
  ModemServiceScript script;
  script.unlockSimStatus = script.setPinStatus = script.unlockPinStatus = -1;
  Script(script);
  handler.UnlockSIM(Object({{"id", "m1"}, {"pin_current", "91827364"}}));
  handler.ModifyPINSetting(Object({{"id", "m1"},
                                   {"pin_current", "91827364"},
                                   {"pin_protected", true},
                                   {"pin_new", "55667788"},
                                   {"pin_confirm", "55667788"}}));
  handler.UnlockPINWithPUK(Object(
      {{"id", "m1"}, {"puk", "19283746"}, {"pin_new", "55667788"}, {"pin_confirm", "55667788"}}));
  ASSERT_EQ(HandlerLog().size(), 3u);
  for (const std::string& line : fakes::CapturedTexts()) {
    for (const char* secret : {"91827364", "55667788", "19283746"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

TEST_F(HandlerTest, ALibraryExceptionPassesThroughTheHandler) {
  for (const char* function :
       {"GetUSBModemList", "GetUSBModem", "GetProfile", "SetProfile", "Connect", "UnlockSIM"}) {
    ModemServiceScript script = ThreeModems();
    script.profileTexts = {{"m1", "{}"}};
    script.throwIn = function;
    Script(script);
    USBModemHandler fresh;
    Json::Value result;
    EXPECT_THROW(
        {
          fresh.ListModemInfo(result);
          fresh.SetProfile(ProfileArgs("m1", "{}"));
          fresh.SetConnection("m1");
          fresh.UnlockSIM(Object({{"id", "m1"}, {"pin_current", "1"}}));
        },
        fakes::FakeModemServiceError)
        << function;
    EXPECT_THAT(HandlerLog(), IsEmpty()) << function;
  }
}

}  // namespace
