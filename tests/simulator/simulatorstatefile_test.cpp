#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gate.h"
#include "jsonvalues.h"
#include "simstatus.h"
#include "simulator.h"
#include "stateformat.h"
#include "syslogcapture.h"
#include "tempdir.h"

namespace modemsim {
namespace {

const std::string kExample = ReadFile(EXAMPLE_STATE_FILE);

std::vector<std::string> List(Simulator& simulator) {
  std::vector<std::string> ids;
  return simulator.ListModems(ids) < 0 ? std::vector<std::string>{"list failed"} : ids;
}

// Everything the simulator hands out about its modems.
std::string Served(Simulator& simulator) {
  std::string all;
  for (const std::string& id : List(simulator)) {
    all += simulator.ModemDataText(id) + simulator.SimDataText(id) + simulator.ProfileText(id);
  }
  return all;
}

SimulatorState Parsed(const std::string& text) {
  SimulatorState state;
  std::string reason;
  EXPECT_TRUE(ParseState(text, &state, &reason)) << reason;
  return state;
}

class StateFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ReplaceFile(path, kExample); }

  TempDir directory;
  const std::string path = directory.File("modems.json");
};

// A row of the README's table of the default modems.
struct DefaultModem {
  const char* id;
  const char* manufacturer;
  const char* model;
  SimLock lock;
  const char* pin;
  const char* puk;
  const char* operatorName;
  const char* mcc;
  const char* mnc;
  const char* accessTechnology;
};

TEST_F(StateFileTest, ServesTheReadmesDefaultModemsFromTheExampleFile) {
  const DefaultModem expected[] = {
      {"usb0", "Quectel", "EC25-E", SimLock::kReady, "1234", "12345678", "Telekom.de", "262", "01",
       "lte"},
      {"usb1", "Sierra Wireless", "EM7455", SimLock::kPinRequired, "0000", "87654321",
       "Vodafone UK", "234", "15", "umts"},
  };
  const SimulatorState defaults = DefaultState();
  ASSERT_EQ(defaults.modems.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const DefaultModem& row = expected[i];
    const Modem& modem = defaults.modems[i];
    SCOPED_TRACE(row.id);
    EXPECT_EQ(modem.id, row.id);
    EXPECT_EQ(modem.manufacturer, row.manufacturer);
    EXPECT_EQ(modem.model, row.model);
    EXPECT_EQ(modem.sim.lock, row.lock);
    EXPECT_TRUE(modem.sim.pinProtected);
    EXPECT_EQ(modem.sim.pin, row.pin);
    EXPECT_EQ(modem.sim.puk, row.puk);
    EXPECT_EQ(modem.network.operatorName, row.operatorName);
    EXPECT_EQ(modem.network.mcc, row.mcc);
    EXPECT_EQ(modem.network.mnc, row.mnc);
    EXPECT_EQ(modem.network.accessTechnology, row.accessTechnology);
    EXPECT_TRUE(modem.network.available);
    EXPECT_FALSE(modem.connected);
  }
  Simulator fromFile(path);
  Simulator builtIn("");
  EXPECT_EQ(Served(builtIn), Served(fromFile)) << "the build holds the example file as it is now";
}

TEST_F(StateFileTest, WritesEveryChangeBeforeTheCallReturns) {
  const std::function<int(Simulator&)> changes[] = {
      [](Simulator& s) { return s.UnlockSim("usb1", "1111"); },
      [](Simulator& s) { return s.UnlockSim("usb1", "0000"); },
      [](Simulator& s) { return s.SetPin("usb0", "1234", "", false); },
      [](Simulator& s) { return s.SetPin("usb0", "1234", "7777", true); },
      [](Simulator& s) { return s.UnlockWithPuk("usb0", "00000000", "1234"); },
      [](Simulator& s) { return s.UnlockWithPuk("usb0", "12345678", "2580"); },
      [](Simulator& s) { return s.Connect("usb0"); },
      [](Simulator& s) { return s.Connect("usb1"); },
      [](Simulator& s) { return s.Disconnect("usb1"); },
      [](Simulator& s) {
        return s.StoreProfile("usb1", R"({"apn": "pp.vodafone.co.uk", "username": "wap",
                                          "password": "wap", "roaming": "true"})");
      },
  };
  Simulator live(path);
  int step = 0;
  for (const auto& change : changes) {
    change(live);
    Simulator reloaded(path);
    EXPECT_EQ(Served(reloaded), Served(live)) << "change " << step;
    ++step;
  }
  EXPECT_EQ(Parsed(ReadFile(path)).Find("usb0")->sim.pin, "2580");
}

TEST_F(StateFileTest, KeepsTheFileToItsOwnerAlone) {
  ::chmod(path.c_str(), 0644);
  const mode_t previous = ::umask(0);
  Simulator simulator(path);
  EXPECT_EQ(simulator.Connect("usb0"), 1);
  ::umask(previous);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StateFileTest, ReportsAChangeAsFailedWhenItCannotBeWritten) {
  Simulator simulator(path);
  // A directory where the new file has to go stops every write, also for root.
  ASSERT_EQ(::mkdir(NewFileOf(path).c_str(), 0700), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimNotSaved);
  EXPECT_EQ(simulator.Connect("usb0"), 0);
  EXPECT_EQ(simulator.StoreProfile("usb0", R"({"apn": "other"})"), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(path), std::string::npos);
  EXPECT_EQ(ReadFile(path), kExample);
  Simulator reloaded(path);
  EXPECT_EQ(Served(simulator), Served(reloaded)) << "what was not written did not happen";
}

TEST_F(StateFileTest, PicksUpModemsPluggedInAndPulledOutByHand) {
  Simulator simulator(path);
  EXPECT_EQ(List(simulator), (std::vector<std::string>{"usb0", "usb1"}));

  SimulatorState state = Parsed(kExample);
  Modem third = state.modems[0];
  third.id = "usb2";
  third.network.available = false;
  state.modems.push_back(third);
  ReplaceFile(path, StateText(state));
  EXPECT_EQ(List(simulator), (std::vector<std::string>{"usb0", "usb1", "usb2"}));
  EXPECT_EQ(::Parsed(simulator.ModemDataText("usb2"))["state"], "searching");
  EXPECT_EQ(simulator.Connect("usb2"), 0) << "no network in reach";

  state.modems.erase(state.modems.begin());
  // Written in place this time, as some editors save.
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs(StateText(state).c_str(), file);
  std::fclose(file);
  EXPECT_EQ(List(simulator), (std::vector<std::string>{"usb1", "usb2"}));
  EXPECT_EQ(simulator.ModemDataText("usb0"), "");
  EXPECT_EQ(simulator.UnlockSim("usb0", "1234"), kSimNoSuchModem);
}

TEST_F(StateFileTest, ServesWhatTheFileSaysOnceItChangesAfterARead) {
  Simulator simulator(path);
  const std::string before = Served(simulator);

  Simulator other(path);
  ASSERT_EQ(other.UnlockSim("usb1", "0000"), kSimDone);
  EXPECT_EQ(Served(simulator), Served(other)) << "a change by another process";

  SimulatorState state = Parsed(ReadFile(path));
  state.modems[0].profile.apn = "edited.by.hand";
  state.modems[0].faults.SwitchOn("sim_data_garbled");
  ReplaceFile(path, StateText(state));
  Simulator reloaded(path);
  EXPECT_EQ(Served(simulator), Served(reloaded)) << "a change by hand";
  EXPECT_NE(Served(simulator), before);
}

TEST_F(StateFileTest, AConnectionThatCannotBeSavedLeavesTheModemAsItWas) {
  Gate gate("usb0");
  Simulator simulator(path, gate.Wait());
  auto state = [&simulator] { return ::Parsed(simulator.ModemDataText("usb0"))["state"]; };
  EXPECT_EQ(state(), "registered");
  int connected = -1;
  std::thread connecting([&] { connected = simulator.Connect("usb0"); });
  gate.AwaitHeld();
  EXPECT_EQ(state(), "connecting");
  ASSERT_EQ(::mkdir(NewFileOf(path).c_str(), 0700), 0);
  ::testing::internal::CaptureStderr();
  gate.Release();
  connecting.join();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(connected, 0);
  EXPECT_EQ(state(), "registered");
}

TEST_F(StateFileTest, ServesEachOfManyModemsAsItsOwnInTheFilesOrder) {
  constexpr int kModems = 200;
  SimulatorState state = Parsed(kExample);
  const Modem model = state.modems.front();
  state.modems.clear();
  std::vector<std::string> ids;
  for (int i = 0; i < kModems; ++i) {
    // Not in any sorted order, so that the list shows the file's.
    const std::string number = std::to_string((i * 7919) % kModems);
    ids.push_back("modem-" + number);
    state.modems.push_back(model);
    state.modems.back().id = ids.back();
    state.modems.back().imei = number;
  }
  ReplaceFile(path, StateText(state));
  Simulator simulator(path, [](const std::string&, std::chrono::milliseconds) {});
  auto expectServed = [&simulator](const std::vector<std::string>& expected) {
    EXPECT_EQ(List(simulator), expected);
    for (const std::string& id : expected) {
      const Json::Value data = ::Parsed(simulator.ModemDataText(id));
      EXPECT_EQ(data["id"], id);
      EXPECT_EQ("modem-" + data["imei"].asString(), id);
    }
  };
  expectServed(ids);
  EXPECT_EQ(simulator.StoreProfile(ids[100], R"({"apn": "one.hundred"})"), 1);
  for (const std::string& id : {ids[99], ids[100], ids[101]}) {
    EXPECT_EQ(::Parsed(simulator.ProfileText(id))["apn"] == "one.hundred", id == ids[100]) << id;
  }
  // Reordered and thinned out by hand: every id must lead to its own modem again.
  state = Parsed(ReadFile(path));
  std::reverse(state.modems.begin(), state.modems.end());
  state.modems.erase(state.modems.begin() + 20, state.modems.begin() + 40);
  ReplaceFile(path, StateText(state));
  std::vector<std::string> remaining;
  for (const Modem& modem : state.modems) {
    remaining.push_back(modem.id);
  }
  expectServed(remaining);
  EXPECT_EQ(simulator.ModemDataText(ids[170]), "") << "a modem taken out of the file";
}

struct BrokenFile {
  const char* text;
  const char* reason;
};

TEST_F(StateFileTest, ServesNoModemsFromABrokenFileAndSaysWhyOnce) {
  const BrokenFile cases[] = {
      {"", "not valid JSON"},
      {R"({"modems": [)", "not valid JSON"},
      {R"({"modems": [], "modems": []})", "not valid JSON"},
      {R"({})", "state.modems must be an array"},
      {R"({"modems": {}})", "state.modems must be an array"},
      {R"({"modems": [], "colour": 1})", "state.colour is not a known member"},
      {R"({"modems": [], "faults": ["everything"]})", "unknown fault \"everything\""},
      {R"({"modems": [], "timing": {"sim_operation_ms": -1}})", "sim_operation_ms must be"},
      {R"({"modems": [{"sim": {"pin": "1234", "puk": "12345678"}}]})", "modems[0].id is missing"},
      {R"({"modems": [{"id": "a"}]})", "modems[0].sim is missing"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234"}}]})", "sim.puk is missing"},
      {R"({"modems": [{"id": "a", "sim": {"pin": 1234, "puk": "12345678"}}]})",
       "sim.pin must be a string"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "12", "puk": "12345678"}}]})",
       "the PIN must be 4 to 8 digits"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678",
                                            "lock_state": "open"}}]})",
       "lock_state must be"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678",
                                            "lock_state": "sim-pin", "pin_protected": false}}]})",
       "does not wait for its PIN"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"}},
                       {"id": "a", "sim": {"pin": "1234", "puk": "12345678"}}]})",
       "the id \"a\" is given twice"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678", "lock_state":
                       "sim-pin"}, "connection": {"connected": true}}]})",
       "only a modem with a ready SIM"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "profile": {"mtu": "big"}}]})",
       "bad value for \"mtu\""},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "faults": ["modem_on_fire"]}]})",
       "unknown fault \"modem_on_fire\""},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "network": {"signal_quality": 101}}]})",
       "state.modems[0].network.signal_quality must be a whole number from 0 to 100"},
      {R"({"modems": [{"id": "", "sim": {"pin": "1234", "puk": "12345678"}}]})",
       "state.modems[0].id must be a non-empty string"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "network": {"available": "yes"}}]})",
       "state.modems[0].network.available must be true or false"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678",
                                            "pin_attempts_left": 4}}]})",
       "state.modems[0].sim.pin_attempts_left must be a whole number from 0 to 3"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678", "lock_state": 1}}]})",
       "state.modems[0].sim.lock_state must be a string"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "connection": {"ip_address": "1.2.3.4", "since": 1}}]})",
       "state.modems[0].connection.since is not a known member"},
      {R"({"modems": [{"id": "a", "colour": "red", "sim": {"pin": "1234", "puk": "12"}}]})",
       "state.modems[0].sim: the PUK must be 8 digits"},
      // Access technologies are ModemManager's words, combined as libmm-glib writes them.
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "network": {"access_technology": "LTE"}}]})",
       "state.modems[0].network.access_technology must be"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "network": {"access_technology": "5gnr, lte"}}]})",
       "state.modems[0].network.access_technology must be"},
      {R"({"modems": [{"id": "a", "sim": {"pin": "1234", "puk": "12345678"},
                       "network": {"access_technology": "hspa+"}}]})",
       "state.modems[0].network.access_technology must be"},
  };
  for (const BrokenFile& broken : cases) {
    SCOPED_TRACE(broken.text);
    ReplaceFile(path, broken.text);
    Simulator simulator(path);
    ::testing::internal::CaptureStderr();
    for (int call = 0; call < 3; ++call) {
      std::vector<std::string> ids;
      fakes::ClearLog();
      EXPECT_LT(simulator.ListModems(ids), 0);
      // Each failed list says why in its own line, which a request's log shows its client.
      const std::vector<std::string> said = fakes::CapturedTexts();
      ASSERT_EQ(said.size(), 1U);
      EXPECT_NE(said[0].find(broken.reason), std::string::npos) << said[0];
      EXPECT_EQ(simulator.ModemDataText("a"), "");
      EXPECT_EQ(simulator.Connect("a"), 0);
      EXPECT_EQ(simulator.UnlockSim("a", "1234"), kSimNoSuchModem);
    }
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(path), std::string::npos) << report;
    EXPECT_NE(report.find(broken.reason), std::string::npos) << report;
    EXPECT_EQ(report.find('\n'), report.size() - 1) << "one line, once: " << report;
    EXPECT_EQ(ReadFile(path), broken.text) << "a broken file is never overwritten";
  }
}

TEST_F(StateFileTest, ServesAgainOnceTheFileIsMended) {
  ReplaceFile(path, std::string(100000, '[') + std::string(100000, ']'));
  Simulator simulator(path);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(List(simulator), std::vector<std::string>{"list failed"});
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
  ReplaceFile(path, kExample);
  EXPECT_EQ(List(simulator), (std::vector<std::string>{"usb0", "usb1"}));
  ::unlink(path.c_str());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(List(simulator), std::vector<std::string>{"list failed"});
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be read"), std::string::npos);
}

TEST_F(StateFileTest, TakesItsTimingFromTheFile) {
  SimulatorState state = Parsed(kExample);
  state.timing.simOperationMs = 1234;
  state.timing.connectMs = 567;
  ReplaceFile(path, StateText(state));
  std::vector<long> waited;
  Simulator simulator(path, [&waited](const std::string&, std::chrono::milliseconds duration) {
    waited.push_back(static_cast<long>(duration.count()));
  });
  simulator.UnlockSim("usb1", "0000");
  simulator.Connect("usb0");
  EXPECT_EQ(waited, (std::vector<long>{1234, 567}));
}

// Byte for byte: copies kept by hand, and their diffs, depend on the layout.
TEST_F(StateFileTest, WritesItsOwnLayout) {
  SimulatorState state;
  state.timing.connectMs = 5;
  state.listFails = true;
  Modem modem;
  modem.id = "m";
  modem.imei = "1";
  modem.network.available = false;
  modem.network.signalQuality = 9;
  modem.simIdentity.imsi = "2";
  modem.sim.pin = "1234";
  modem.sim.puk = "12345678";
  modem.sim.lock = SimLock::kPukRequired;
  modem.sim.pinAttemptsLeft = 0;
  modem.profile.password = "pw";
  modem.faults.SwitchOn("connect_refused");
  state.modems.push_back(modem);
  EXPECT_EQ(StateText(state), ReadFile(WRITTEN_STATE_FILE));
}

TEST_F(StateFileTest, WritesWhatItReadsBack) {
  SimulatorState state = Parsed(kExample);
  state.listFails = true;
  state.modems[0].connected = true;
  state.modems[0].ipAddress = "100.70.1.2";
  state.modems[0].faults.SwitchOn("sim_always_busy");
  state.modems[0].faults.SwitchOn("profile_garbled");
  state.modems[1].sim.lock = SimLock::kBlocked;
  state.modems[1].sim.pinAttemptsLeft = 0;
  state.modems[1].sim.pukAttemptsLeft = 0;
  state.modems[1].profile.password = "pa\"ss\\word";
  EXPECT_TRUE(Parsed(StateText(state)) == state);
}

// Runs `work` in a child process and gives its pid.
pid_t Fork(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  return pid;
}

void ExpectCleanExit(pid_t pid) {
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Each changes a modem of its own; two hosts setting one modem can lose a change
// (docs/simulator-state.md).
TEST_F(StateFileTest, TwoProcessesSharingTheFileLoseNoChangeOfTheirOwnModems) {
  constexpr int kChanges = 40;
  auto writer = [this](const char* id, const char* prefix) {
    return [this, id, prefix] {
      Simulator simulator(path);
      for (int i = 1; i <= kChanges; ++i) {
        const std::string apn = prefix + std::to_string(i);
        if (simulator.StoreProfile(id, R"({"apn": ")" + apn + R"("})") != 1) {
          ::_exit(1);
        }
      }
    };
  };
  const pid_t first = Fork(writer("usb0", "first"));
  const pid_t second = Fork(writer("usb1", "second"));
  ExpectCleanExit(first);
  ExpectCleanExit(second);
  SimulatorState state = Parsed(ReadFile(path));
  EXPECT_EQ(state.Find("usb0")->profile.apn, "first" + std::to_string(kChanges));
  EXPECT_EQ(state.Find("usb1")->profile.apn, "second" + std::to_string(kChanges));
}

TEST_F(StateFileTest, AKillWhileWritingLeavesTheOldOrTheNewFile) {
  std::random_device seeder;
  const unsigned seed = seeder();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(0, 20000);
  for (int round = 0; round < 15; ++round) {
    ReplaceFile(path, kExample);
    int acknowledged[2];
    ASSERT_EQ(::pipe(acknowledged), 0);
    const pid_t writer = Fork([&] {
      ::close(acknowledged[0]);
      Simulator simulator(path, [](const std::string&, std::chrono::milliseconds) {});
      for (int i = 1;; ++i) {
        simulator.StoreProfile("usb0", R"({"apn": "apn)" + std::to_string(i) + R"("})");
        simulator.UnlockSim("usb1", i % 2 == 0 ? "1111" : "0000");
        if (::write(acknowledged[1], &i, sizeof i) != sizeof i) {
          ::_exit(1);
        }
      }
    });
    ::close(acknowledged[1]);
    ::usleep(static_cast<useconds_t>(pause(random)));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    int last = 0;
    for (int i; ::read(acknowledged[0], &i, sizeof i) == sizeof i;) {
      last = i;
    }
    ::close(acknowledged[0]);

    SimulatorState state;
    std::string reason;
    ASSERT_TRUE(ParseState(ReadFile(path), &state, &reason)) << "round " << round << ": " << reason;
    const std::string apn = state.Find("usb0")->profile.apn;
    const std::vector<std::string> possible = {
        last == 0 ? "internet.telekom" : "apn" + std::to_string(last),
        "apn" + std::to_string(last + 1)};
    EXPECT_TRUE(apn == possible[0] || apn == possible[1])
        << "round " << round << ": " << apn << " after " << last << " acknowledged";
  }
}

}  // namespace
}  // namespace modemsim
