// The module's methods served by the library on ModemManager: the real daemon on a private bus,
// with fake AT modems.
#include <gtest/gtest.h>
#include <json/json.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "datapathlink.h"
#include "fakehost.h"
#include "fakemodem.h"
#include "jsonvalues.h"
#include "methods.h"
#include "serving.h"
#include "simstatus.h"
#include "syslogcapture.h"
#include "taluwireless/usbmodem_ui.h"
#include "tempdir.h"

using namespace usbmodem;

namespace {

const std::string kIncorrectPassword =
    "org.freedesktop.ModemManager1.Error.MobileEquipment.IncorrectPassword: Incorrect password";

// The library reads USBMODEM_MM_PROFILES at its first call: one profile file per process.
const std::string& ProfilesPath() {
  // Set up once per process, on the first call, and shared by all tests in it.
  static const std::string path = FileForTheProcess("USBMODEM_MM_PROFILES", "profiles.json");
  return path;
}

class ModemManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProfilesPath();
    // Its line, once, that the harness's USBMODEM_MM_DATA_PATH=off leaves the data path alone.
    mmservice::SayTheDataPathIsOff();
    fakes::ClearLog();
  }

  // A failed Get gives null, whose members equal no expected value, so a wait in Becomes goes on
  // instead of stopping at an error.
  static Json::Value Data(const std::string& id, bool siminfo = false) {
    const fakes::Answer answer = Serve(Get, Object({{"id", id}, {"siminfo", siminfo}}));
    return answer.success ? answer.data : Json::Value();
  }

  // ModemManager takes a moment to pass a change on: waits for it, within a generous bound.
  static bool Becomes(const std::string& id, bool siminfo, const char* member, Json::Value value) {
    return Eventually([&] { return Data(id, siminfo)[member] == value; });
  }

  // The handler's log lines without their "usbmodemhandler.cpp:LINE " prefix, and the
  // library's.
  static std::vector<std::string> Log() {
    std::vector<std::string> texts;
    for (const fakes::LogLine& line : fakes::CapturedLog()) {
      const size_t space = line.text.find(' ');
      if (line.text.rfind("usbmodemhandler.cpp:", 0) == 0 && space != std::string::npos) {
        texts.push_back(line.text.substr(space + 1));
      } else if (line.text.rfind("taluusbmodem: ", 0) == 0) {
        texts.push_back(line.text);
      } else {
        texts.push_back("unexpected: " + line.text);
      }
    }
    return texts;
  }
};

TEST_F(ModemManagerTest, ListsAndGetsTheModemAndItsSim) {
  FakeModem modem({"490154203237518", false});
  ASSERT_FALSE(modem.Id().empty()) << "ModemManager did not take the fake modem";
  const fakes::Answer list = Serve(List, Object({}));
  ASSERT_TRUE(list.success);
  bool listed = false;
  for (const Json::Value& entry : list.data) {
    listed = listed || entry["id"] == modem.Id();
  }
  EXPECT_TRUE(listed);
  const Json::Value data = Data(modem.Id());
  EXPECT_EQ(data["manufacturer"], "Talu");
  EXPECT_EQ(data["model"], "Fake AT Modem");
  EXPECT_EQ(data["firmware"], "FAKE-1.0");
  EXPECT_EQ(data["imei"], "490154203237518");
  EXPECT_FALSE(data["profile"].isMember("password"));
  const Json::Value sim = Data(modem.Id(), true);
  EXPECT_EQ(sim["iccid"], "89490200001234567890");
  EXPECT_EQ(sim["lock_state"], "ready");
  EXPECT_EQ(sim["pin_attempts_left"], 3);
  EXPECT_EQ(sim["puk_attempts_left"], 10);
  EXPECT_EQ(Log(), std::vector<std::string>{});
}

TEST_F(ModemManagerTest, UnlocksTheSimAndAWrongPinCostsAnAttempt) {
  FakeModem modem({"490154203237526", true});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Data(id)["state"], "locked");
  EXPECT_EQ(Data(id, true)["lock_state"], "sim-pin");
  // A SIM that waits for its PIN tells no IMSI.
  EXPECT_EQ(Data(id, true)["imsi"], "");
  // Each "get" right after a change shows it: the library waits until ModemManager does.
  ExpectFailure(UnlockSIM, Object({{"id", id}, {"pin_current", "1111"}}));
  EXPECT_EQ(Data(id, true)["pin_attempts_left"], 2);
  ExpectSuccess(UnlockSIM, Object({{"id", id}, {"pin_current", "1234"}}));
  const Json::Value sim = Data(id, true);
  EXPECT_EQ(sim["lock_state"], "ready");
  EXPECT_EQ(sim["pin_protected"], true);
  EXPECT_EQ(sim["pin_attempts_left"], 3);
  EXPECT_EQ(sim["imsi"], "262011234567890");
  EXPECT_NE(Data(id)["state"], "locked");
  // ModemManager's reason comes first, from the library, then the handler's line.
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"taluusbmodem: UnlockSIM [" + id + "]: " + kIncorrectPassword,
                                      "Failed to unlock sim for [" + id + "]"}));
}

TEST_F(ModemManagerTest, ThreeWrongPinsNeedThePukWhichSetsANewPin) {
  FakeModem modem({"490154203237534", true});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  for (int left = 2; left >= 0; --left) {
    ExpectFailure(UnlockSIM, Object({{"id", id}, {"pin_current", "9999"}}));
    if (left > 0) {
      ASSERT_EQ(Data(id, true)["pin_attempts_left"], left);
    }
  }
  ASSERT_EQ(Data(id, true)["lock_state"], "sim-puk");
  ExpectFailure(UnlockSIM, Object({{"id", id}, {"pin_current", "1234"}}));
  ExpectFailure(
      UnlockPUK,
      Object({{"id", id}, {"puk", "11111111"}, {"pin_new", "2580"}, {"pin_confirm", "2580"}}));
  EXPECT_EQ(Data(id, true)["puk_attempts_left"], 9);
  // The library's own answer to a wrong PUK, and one attempt less right after it.
  EXPECT_EQ(taluwireless::usbmodem_ui::UnlockPIN(id, "11111112", "2580"), 4);
  EXPECT_EQ(Data(id, true)["puk_attempts_left"], 8);
  ExpectSuccess(
      UnlockPUK,
      Object({{"id", id}, {"puk", "12345678"}, {"pin_new", "2580"}, {"pin_confirm", "2580"}}));
  ASSERT_EQ(Data(id, true)["lock_state"], "ready");
  // The new PIN is the SIM's: switching protection off takes it.
  ExpectSuccess(ModyfiPIN, Object({{"id", id}, {"pin_current", "2580"}, {"pin_protected", false}}));
  const std::string failed = "Failed to unlock sim for [" + id + "]";
  const std::string wrongPin = "taluusbmodem: UnlockSIM [" + id + "]: " + kIncorrectPassword;
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       wrongPin, failed, wrongPin, failed, wrongPin, failed,
                       "taluusbmodem: UnlockSIM [" + id + "]: the SIM does not ask for its PIN",
                       failed, "taluusbmodem: UnlockPIN [" + id + "]: " + kIncorrectPassword,
                       "Failed to unlock pin with puk for [" + id + "]",
                       "taluusbmodem: UnlockPIN [" + id + "]: " + kIncorrectPassword}));
}

TEST_F(ModemManagerTest, APukIsTakenFromAModemThatTellsNoAttemptsLeft) {
  FakeModemSettings settings("490154203237742", false);
  settings.options = {"--puk-locked", "--unknown-retries"};
  FakeModem modem(settings);
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  const Json::Value sim = Data(id, true);
  EXPECT_EQ(sim["lock_state"], "sim-puk");
  EXPECT_EQ(sim["pin_attempts_left"], -1);
  EXPECT_EQ(sim["puk_attempts_left"], -1);
  // Attempts it does not know are not none: the SIM is not blocked.
  EXPECT_EQ(taluwireless::usbmodem_ui::UnlockPIN(id, "11111111", "2580"),
            modemservice::kSimWrongPuk);
  EXPECT_EQ(Data(id, true)["lock_state"], "sim-puk");
  EXPECT_EQ(taluwireless::usbmodem_ui::UnlockPIN(id, "12345678", "2580"), modemservice::kSimDone);
  EXPECT_EQ(Data(id, true)["lock_state"], "ready");
  EXPECT_EQ(Data(id)["state"], "registered");
}

TEST_F(ModemManagerTest, SetPinWithNothingToChangeAnswersOneAndSendsNothing) {
  FakeModem modem({"490154203237759", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(Becomes(id, true, "pin_protected", true));
  const auto changes = [&] {
    const std::string commands = modem.Commands();
    int sent = 0;
    for (const char* change : {"+CLCK=\"SC\",0", "+CLCK=\"SC\",1", "+CPWD"}) {
      for (size_t at = commands.find(change); at != std::string::npos;
           at = commands.find(change, at + 1)) {
        ++sent;
      }
    }
    return sent;
  };
  const struct {
    const char* what;
    const char* currentPin;
    const char* newPin;
  } cases[] = {
      {"no new PIN", "1234", ""},
      {"the same PIN again", "1234", "1234"},
      // Not even the current PIN is checked: ModemManager has no call for that alone.
      {"no new PIN, a wrong current one", "9999", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(taluwireless::usbmodem_ui::SetPIN(id, c.currentPin, c.newPin, true),
              modemservice::kSimUnchanged)
        << c.what;
    EXPECT_EQ(changes(), 0) << c.what << "\n" << modem.Commands();
  }
  EXPECT_EQ(Data(id, true)["pin_attempts_left"], 3);
  EXPECT_EQ(Log(), std::vector<std::string>{});
}

TEST_F(ModemManagerTest, SwitchesPinProtectionAndChangesThePin) {
  FakeModem modem({"490154203237542", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(Becomes(id, true, "pin_protected", true));
  ExpectSuccess(ModyfiPIN, Object({{"id", id}, {"pin_current", "1234"}, {"pin_protected", false}}));
  EXPECT_EQ(Data(id, true)["pin_protected"], false);
  ExpectSuccess(ModyfiPIN, Object({{"id", id},
                                   {"pin_current", "1234"},
                                   {"pin_protected", true},
                                   {"pin_new", "4321"},
                                   {"pin_confirm", "4321"}}));
  EXPECT_EQ(Data(id, true)["pin_protected"], true);
  ExpectFailure(ModyfiPIN, Object({{"id", id}, {"pin_current", "1234"}, {"pin_protected", false}}));
  EXPECT_EQ(Data(id, true)["pin_attempts_left"], 2);
  ExpectSuccess(ModyfiPIN, Object({{"id", id}, {"pin_current", "4321"}, {"pin_protected", false}}));
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"taluusbmodem: SetPIN [" + id + "]: " + kIncorrectPassword,
                                      "Failed to change pin setting for [" + id + "]"}));
}

TEST_F(ModemManagerTest, ConnectsWithTheStoredProfileAndDisconnects) {
  FakeModem modem({"490154203237559", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  ExpectSuccess(Set,
                Object({{"id", id}, {"profile", R"({"apn": "internet.talu.test", "username": "talu",
                                             "password": "secret", "auth": "chap"})"}}));
  const Json::Value profile = Data(id)["profile"];
  EXPECT_EQ(profile["apn"], "internet.talu.test");
  EXPECT_FALSE(profile.isMember("password"));
  ExpectFailure(Set, Object({{"id", id}, {"profile", R"({"auth": "kerberos"})"}}));
  // The stored password comes back to the module, which merges profiles with it.
  EXPECT_EQ(Parsed(taluwireless::usbmodem_ui::GetProfile(id))["password"], "secret");
  // ModemManager's modems start disabled: connect enables and registers on its way.
  EXPECT_EQ(Data(id)["state"], "disabled");
  ExpectSuccess(Connect, Object({{"id", id}}));
  EXPECT_NE(modem.Commands().find("\"internet.talu.test\""), std::string::npos) << modem.Commands();
  EXPECT_EQ(Data(id)["state"], "connected");
  ExpectSuccess(Disconnect, Object({{"id", id}}));
  EXPECT_NE(Data(id)["state"], "connected");
  ExpectFailure(Disconnect, Object({{"id", id}}));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "taluusbmodem: SetProfile [" + id + "]: bad value for \"auth\"",
                       "Failed set profile for [" + id + "]",
                       "taluusbmodem: Disconnect [" + id + "]: the modem is not connected",
                       "Failed to disconnect for [" + id + "]"}));
}

TEST_F(ModemManagerTest, AnUnlockedModemIsEnabledAndRegistersAtOnce) {
  const struct {
    const char* how;
    const char* imei;
    std::function<void(const std::string&)> unlock;
  } cases[] = {
      {"PIN", "490154203237700",
       [](const std::string& id) {
         ExpectSuccess(UnlockSIM, Object({{"id", id}, {"pin_current", "1234"}}));
       }},
      {"PUK", "490154203237718",
       [](const std::string& id) {
         for (int wrong = 0; wrong < 3; ++wrong) {
           ExpectFailure(UnlockSIM, Object({{"id", id}, {"pin_current", "9999"}}));
         }
         ExpectSuccess(
             UnlockPUK,
             Object(
                 {{"id", id}, {"puk", "12345678"}, {"pin_new", "2580"}, {"pin_confirm", "2580"}}));
       }},
  };
  for (const auto& c : cases) {
    FakeModem modem({c.imei, true});
    const std::string& id = modem.Id();
    ASSERT_FALSE(id.empty()) << c.how;
    c.unlock(id);
    // Right after the unlock, as the simulator's modems are.
    const Json::Value data = Data(id);
    EXPECT_EQ(data["state"], "registered") << c.how;
    EXPECT_EQ(data["operator_name"], "Telekom.de") << c.how;
    EXPECT_EQ(data["mcc"], "262") << c.how;
    EXPECT_EQ(data["mnc"], "01") << c.how;
    EXPECT_EQ(data["access_technology"], "lte") << c.how;
  }
}

TEST_F(ModemManagerTest, DisconnectAndAFailedConnectLeaveNoBearerBehind) {
  FakeModem modem({"490154203237726", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  const auto useApn = [&](const std::string& apn) {
    ExpectSuccess(Set, Object({{"id", id}, {"profile", R"({"apn": ")" + apn + R"("})"}}));
  };
  // Each APN of its own, so that ModemManager cannot reuse the bearer of the one before.
  for (const char* apn : {"one.talu.test", "two.talu.test", "three.talu.test"}) {
    useApn(apn);
    ExpectSuccess(Connect, Object({{"id", id}}));
    EXPECT_EQ(modem.Bearers().size(), 1U) << apn;
    ExpectSuccess(Disconnect, Object({{"id", id}}));
    EXPECT_EQ(modem.Bearers(), std::vector<std::string>{}) << apn;
  }
  // ModemManager makes the bearer before its 3GPP logic refuses a connect without an APN.
  useApn("");
  ExpectFailure(Connect, Object({{"id", id}}));
  EXPECT_EQ(modem.Bearers(), std::vector<std::string>{});
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       "taluusbmodem: Connect [" + id +
                           "]: org.freedesktop.ModemManager1.Error.Core.InvalidArgs: 3GPP "
                           "connection logic requires APN or profile id setting",
                       "Failed to set connection for [" + id + "]"}));
}

TEST_F(ModemManagerTest, WhileConnectedTheConnectedBearersApnIsShown) {
  FakeModem modem({"490154203237734", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  ExpectSuccess(Set, Object({{"id", id}, {"profile", R"({"apn": "first.talu.test"})"}}));
  ExpectSuccess(Connect, Object({{"id", id}}));
  // A profile changed while connected is for the next connect.
  ExpectSuccess(Set, Object({{"id", id}, {"profile", R"({"apn": "second.talu.test"})"}}));
  const Json::Value connected = Data(id);
  EXPECT_EQ(connected["profile"]["apn"], "first.talu.test");
  // The fake modem's bearer is PPP, whose address ModemManager leaves to pppd.
  EXPECT_EQ(connected["ip_address"], "");
  EXPECT_EQ(Parsed(taluwireless::usbmodem_ui::GetProfile(id))["apn"], "second.talu.test");
  ExpectSuccess(Disconnect, Object({{"id", id}}));
  const Json::Value disconnected = Data(id);
  EXPECT_EQ(disconnected["profile"]["apn"], "second.talu.test");
  EXPECT_FALSE(disconnected.isMember("ip_address"));
}

TEST_F(ModemManagerTest, ThreadsAtOnceAreEachAnswered) {
  FakeModem modem({"490154203237583", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int thread = 0; thread < 8; ++thread) {
    threads.emplace_back([&] {
      for (int call = 0; call < 10; ++call) {
        // Adds 1 only if both calls gave the right data. Eight threads with ten rounds each make
        // 80, so one wrong or missing answer shows in the sum.
        answered += Data(id)["id"] == id && Data(id, true)["lock_state"] == "ready";
      }
    });
  }
  for (std::thread& thread : threads) {
    // All threads are joined before `modem` and `id`, which they use by reference, go out of
    // scope.
    thread.join();
  }
  EXPECT_EQ(answered, 80);
}

// The harness starts ModemManager again when it ends.
void RestartModemManager() {
  // The variable has to be set by whoever runs the tests; it names the file with the daemon's
  // process id.
  const std::string pidFile = std::getenv("MM_TEST_PID_FILE");
  const std::string before = ReadFile(pidFile);
  ASSERT_EQ(::kill(std::stoi(before), SIGTERM), 0);
  // New contents in the file mean that another daemon was started. A fatal failure here returns
  // only from this function, not from the test that called it.
  ASSERT_TRUE(Eventually([&] { return ReadFile(pidFile) != before; }));
}

// A failed call counts as not listed, so a false result alone does not prove that the modem is
// gone.
bool Lists(const std::string& id) {
  std::vector<std::string> ids;
  return taluwireless::usbmodem_ui::GetUSBModemList(ids) >= 0 &&
         std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(ModemManagerTest, AModemIsGoneAfterADaemonRestartAndKeepsItsIdWhenItComesBack) {
  std::string id;
  {
    FakeModem modem({"490154203237575", false});
    id = modem.Id();
    ASSERT_FALSE(id.empty());
  }
  RestartModemManager();
  // While the daemon is away and coming back, each list answers at once: the client follows
  // ModemManager's name rather than asking it.
  EXPECT_TRUE(Eventually([&] {
    std::vector<std::string> ids;
    const auto start = std::chrono::steady_clock::now();
    const int listed = taluwireless::usbmodem_ui::GetUSBModemList(ids);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    return listed >= 0 && !Lists(id);
  }));
  FakeModem again({"490154203237575", false});
  EXPECT_EQ(again.Id(), id);
  EXPECT_TRUE(Lists(id));
}

TEST_F(ModemManagerTest, SixteenModemsAreListedEachWithItsOwnData) {
  std::vector<std::unique_ptr<FakeModem>> modems;
  for (int i = 0; i < 16; ++i) {
    const std::string n = std::to_string(10 + i);
    modems.push_back(std::make_unique<FakeModem>(FakeModemSettings{
        "4901542032376" + n, false, "894902000012345678" + n, "2620112345678" + n}));
    ASSERT_FALSE(modems.back()->Id().empty()) << i;
  }
  const fakes::Answer list = Serve(List, Object({}));
  ASSERT_TRUE(list.success);
  for (int i = 0; i < 16; ++i) {
    const std::string n = std::to_string(10 + i);
    const std::string& id = modems[i]->Id();
    int listed = 0;
    for (const Json::Value& entry : list.data) {
      listed += entry["id"] == id && entry["imei"] == "4901542032376" + n;
    }
    EXPECT_EQ(listed, 1) << i;
    const Json::Value sim = Data(id, true);
    EXPECT_EQ(sim["iccid"], "894902000012345678" + n);
    EXPECT_EQ(sim["imsi"], "2620112345678" + n);
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

int OpenDescriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    count += entry.is_symlink() ? 1 : 0;
  }
  return count;
}

long ResidentKilobytes() {
  std::istringstream status(ReadFile("/proc/self/status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

TEST_F(ModemManagerTest, DescriptorsAndMemoryStayFlatOverManyCalls) {
  FakeModem modem({"490154203237591", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  const auto calls = [&](int count) {
    for (int call = 0; call < count; call += 2) {
      ASSERT_FALSE(taluwireless::usbmodem_ui::GetUSBModem(id).empty());
      ASSERT_FALSE(taluwireless::usbmodem_ui::GetSimInfo(id).empty());
    }
  };
  calls(1000);
  const int descriptors = OpenDescriptors();
  const long resident = ResidentKilobytes();
  calls(10000);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  // A sanitizer keeps freed memory a while; elsewhere a leak of a few hundred bytes a call shows.
  if (!kSanitized) {
    EXPECT_LT(ResidentKilobytes() - resident, 4096);
  }
}

TEST_F(ModemManagerTest, AModemManagerThatNeverAnswersCostsReadsNothingAndACallItsBound) {
  FakeModem modem({"490154203237633", true});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(Data(id, true)["lock_state"], "sim-pin");
  const pid_t daemon = std::stoi(ReadFile(std::getenv("MM_TEST_PID_FILE")));
  ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
  const auto seconds = [](const auto& call) {
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // Reads come from the client's cache; a call to the daemon waits its 10 s bound at most.
  EXPECT_LT(seconds([&] { EXPECT_EQ(Data(id)["state"], "locked"); }), 2);
  EXPECT_LT(seconds([&] { EXPECT_EQ(Data(id, true)["lock_state"], "sim-pin"); }), 2);
  EXPECT_LT(seconds([&] {
              EXPECT_EQ(taluwireless::usbmodem_ui::UnlockSIM(id, "1234"),
                        modemservice::kSimOtherFailure);
            }),
            13);
  ASSERT_EQ(::kill(daemon, SIGCONT), 0);
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"taluusbmodem: UnlockSIM [" + id +
                                      "]: no answer from ModemManager within the call's bound"}));
}

TEST_F(ModemManagerTest, AReadThatIsNeverDoneEndsAtItsBoundAndRunsOnlyWhenSomethingChanged) {
  FakeModem modem({"490154203237767", false});
  ASSERT_FALSE(modem.Id().empty());
  int runs = 0;
  const auto start = std::chrono::steady_clock::now();
  const mmservice::Failure failure = mmservice::OnClientThread(
      [&](mmservice::Cache&) {
        ++runs;
        return false;
      },
      mmservice::After(1000));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(failure.kind, mmservice::Failure::Kind::kOther);
  EXPECT_EQ(failure.reason, "no answer from ModemManager within the call's bound");
  EXPECT_GE(took, std::chrono::milliseconds(1000));
  EXPECT_LT(took, std::chrono::seconds(3));
  // Run again when ModemManager tells of a change, not by a clock: a clock of 20 ms would run it
  // 50 times. The daemon's other modems change now and then, in bursts after the daemon of the
  // test before was stopped and woken: 15 times under valgrind on two cores.
  EXPECT_LT(runs, 25);
}

// The id belongs to no modem, and reading, unlocking and connecting must each fail rather than act
// on some other modem.
TEST_F(ModemManagerTest, UnknownModemIdsFail) {
  ExpectFailure(Get, Object({{"id", "0123456789abcdef"}, {"siminfo", true}}));
  ExpectFailure(UnlockSIM, Object({{"id", "0123456789abcdef"}, {"pin_current", "1234"}}));
  ExpectFailure(Connect, Object({{"id", "0123456789abcdef"}}));
}

// A call waits until ModemManager shows its change, and no longer: a wait for what never comes
// leaves the result as it would be, only kSettleTimeoutMs late, which the count of such waits
// tells.
TEST_F(ModemManagerTest, EachChangeACallWaitsForIsShownWithinTheWaitsBound) {
  FakeModem pinLocked({"490154203237775", true});
  FakeModemSettings settings("490154203237783", false);
  settings.options = {"--puk-locked"};
  FakeModem pukLocked(settings);
  const std::string& id = pinLocked.Id();
  const std::string& pukId = pukLocked.Id();
  ASSERT_FALSE(id.empty());
  ASSERT_FALSE(pukId.empty());
  const struct {
    const char* what;
    std::function<void()> step;
  } steps[] = {
      {"a wrong PIN",
       [&] {
         ExpectFailure(UnlockSIM, Object({{"id", id}, {"pin_current", "1111"}}));
       }},
      {"the PIN, then enabled and registered",
       [&] {
         ExpectSuccess(UnlockSIM, Object({{"id", id}, {"pin_current", "1234"}}));
       }},
      {"protection off",
       [&] {
         ExpectSuccess(ModyfiPIN,
                       Object({{"id", id}, {"pin_current", "1234"}, {"pin_protected", false}}));
       }},
      {"protection on with a new PIN",
       [&] {
         ExpectSuccess(ModyfiPIN, Object({{"id", id},
                                          {"pin_current", "1234"},
                                          {"pin_protected", true},
                                          {"pin_new", "4321"},
                                          {"pin_confirm", "4321"}}));
       }},
      {"connect",
       [&] {
         ExpectSuccess(Set, Object({{"id", id}, {"profile", R"({"apn": "settle.talu.test"})"}}));
         ExpectSuccess(Connect, Object({{"id", id}}));
       }},
      {"disconnect",
       [&] {
         ExpectSuccess(Disconnect, Object({{"id", id}}));
       }},
      {"a wrong PUK",
       [&] {
         EXPECT_EQ(taluwireless::usbmodem_ui::UnlockPIN(pukId, "11111111", "2580"),
                   modemservice::kSimWrongPuk);
       }},
      {"the PUK, then enabled and registered",
       [&] {
         EXPECT_EQ(taluwireless::usbmodem_ui::UnlockPIN(pukId, "12345678", "2580"),
                   modemservice::kSimDone);
       }},
  };
  for (const auto& s : steps) {
    const unsigned before = mmservice::SettlesPastTheirBound();
    s.step();
    EXPECT_EQ(mmservice::SettlesPastTheirBound(), before) << s.what;
  }
  EXPECT_EQ(Data(id)["state"], "registered");
  EXPECT_EQ(Data(pukId)["state"], "registered");
}

TEST_F(ModemManagerTest, ConnectHandsModemManagerTheProfilesSettings) {
  FakeModem modem({"490154203237791", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  // ModemManager's own values: MMBearerAllowedAuth and MMBearerIpFamily.
  const struct {
    const char* auth;
    const char* ipType;
    bool roaming;
    const char* allowedAuth;
    const char* ipFamily;
  } cases[] = {{"none", "ipv4", false, "1", "1"},
               {"pap", "ipv6", true, "2", "2"},
               {"chap", "ipv4v6", false, "4", "4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.auth);
    Json::Value profile(Json::objectValue);
    profile["apn"] = std::string(c.auth) + ".talu.test";
    profile["username"] = "talu";
    profile["password"] = "secret";
    profile["auth"] = c.auth;
    profile["ip_type"] = c.ipType;
    profile["roaming"] = c.roaming;
    ExpectSuccess(
        Set,
        Object({{"id", id}, {"profile", Json::writeString(Json::StreamWriterBuilder(), profile)}}));
    ExpectSuccess(Connect, Object({{"id", id}}));
    // Connected already: answered as done, with no bearer more.
    ExpectSuccess(Connect, Object({{"id", id}}));
    const std::vector<std::string> bearers = modem.Bearers();
    ASSERT_EQ(bearers.size(), 1U);
    EXPECT_EQ(modem.BearerSetting(bearers[0], "allowed-auth"), c.allowedAuth);
    EXPECT_EQ(modem.BearerSetting(bearers[0], "ip-type"), c.ipFamily);
    EXPECT_EQ(modem.BearerSetting(bearers[0], "allow-roaming"), c.roaming ? "true" : "false");
    EXPECT_EQ(modem.BearerSetting(bearers[0], "user"), "'talu'");
    ExpectSuccess(Disconnect, Object({{"id", id}}));
  }
  EXPECT_EQ(Log(), std::vector<std::string>{});
}

TEST_F(ModemManagerTest, SetPinOnASimThatWaitsForItsPinIsRefusedAndSendsNothing) {
  FakeModem modem({"490154203237817", true});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(Data(id, true)["lock_state"], "sim-pin");
  EXPECT_EQ(taluwireless::usbmodem_ui::SetPIN(id, "1234", "", false),
            modemservice::kSimNotAllowedNow);
  EXPECT_EQ(modem.Commands().find("+CLCK=\"SC\",0"), std::string::npos) << modem.Commands();
  EXPECT_EQ(Log(),
            std::vector<std::string>{"taluusbmodem: SetPIN [" + id + "]: the SIM is locked"});
}

// The module reads the profile before it sets one, so the library's own check is asked alone.
TEST_F(ModemManagerTest, SetForAModemModemManagerDoesNotHaveFailsAndStoresNothing) {
  const std::string unknown = "fedcba9876543210";
  EXPECT_EQ(taluwireless::usbmodem_ui::SetProfile(unknown, R"({"apn": "nowhere.talu.test"})"), 0);
  EXPECT_EQ(ReadFile(ProfilesPath()).find(unknown), std::string::npos);
  EXPECT_EQ(Log(), std::vector<std::string>{"taluusbmodem: SetProfile [" + unknown +
                                            "]: ModemManager has no modem of this id"});
}

TEST_F(ModemManagerTest, AModemWithoutASimIsListedAndGotAndItsSimInfoFails) {
  FakeModemSettings settings("490154203237874", false);
  settings.options = {"--no-sim"};
  FakeModem modem(settings);
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(Lists(id));
  const Json::Value data = Data(id);
  EXPECT_EQ(data["imei"], "490154203237874");
  EXPECT_EQ(data["state"], "failed");
  ExpectFailure(Get, Object({{"id", id}, {"siminfo", true}}));
  EXPECT_EQ(Log(),
            (std::vector<std::string>{"taluusbmodem: GetSimInfo [" + id + "]: the modem has no SIM",
                                      "Failed to read sim info from interface [" + id + "]",
                                      "Failed to get usbmodem info for [" + id + "]"}));
  EXPECT_EQ(taluwireless::usbmodem_ui::UnlockSIM(id, "1234"), modemservice::kSimNotAllowedNow);
  EXPECT_EQ(taluwireless::usbmodem_ui::Connect(id), 0);
}

}  // namespace
