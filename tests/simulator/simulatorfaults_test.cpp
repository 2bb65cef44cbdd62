/*
 * Breaks one thing at a time in a simulator's state file and checks that the damage stays where it
 * belongs. The tests start from DefaultState(), switch a fault on, write the state as text into a
 * fresh temporary directory and then construct the Simulator, which learns of the fault from that
 * file. Texts are judged by whether they parse, calls by their return values. As each case has its
 * own directory and Simulator, a connection or unlocked SIM left by one check does not reach the
 * next.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "simstatus.h"
#include "simulator.h"
#include "stateformat.h"
#include "tempdir.h"

namespace modemsim {
namespace {

// Judges syntax alone, not members. With the builder's defaults, text after a complete value is no
// error, so garbling has to damage the value itself.
bool Parses(const std::string& text) {
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  return reader->parse(text.data(), text.data() + text.size(), &value, nullptr);
}

struct FaultCase {
  const char* fault;
  std::function<void(Simulator&)> check;
};

// Each fault, switched on for "usb0" alone, breaks what it names there and nothing else.
TEST(FaultsTest, EachFaultBreaksWhatItNamesOnItsModemOnly) {
  const FaultCase cases[] = {
      {"modem_data_garbled",
       [](Simulator& s) {
         EXPECT_FALSE(Parses(s.ModemDataText("usb0")));
         EXPECT_TRUE(Parses(s.SimDataText("usb0")));
       }},
      {"sim_data_garbled",
       [](Simulator& s) {
         EXPECT_FALSE(Parses(s.SimDataText("usb0")));
         EXPECT_TRUE(Parses(s.ModemDataText("usb0")));
       }},
      {"profile_garbled",
       [](Simulator& s) {
         EXPECT_FALSE(Parses(s.ProfileText("usb0")));
         EXPECT_EQ(s.StoreProfile("usb0", R"({"apn": "other"})"), 1)
             << "storing still works: only the text handed out is broken";
       }},
      {"connect_refused",
       [](Simulator& s) {
         EXPECT_EQ(s.Connect("usb0"), 0);
         EXPECT_NE(s.ModemDataText("usb0").find("\"registered\""), std::string::npos);
       }},
      {"disconnect_refused",
       [](Simulator& s) {
         // The connection has to succeed first, or the refused disconnect would prove nothing.
         EXPECT_EQ(s.Connect("usb0"), 1);
         EXPECT_EQ(s.Disconnect("usb0"), 0);
         EXPECT_NE(s.ModemDataText("usb0").find("\"connected\""), std::string::npos);
       }},
      {"set_profile_refused",
       [](Simulator& s) {
         const std::string before = s.ProfileText("usb0");
         EXPECT_EQ(s.StoreProfile("usb0", R"({"apn": "other"})"), 0);
         EXPECT_EQ(s.ProfileText("usb0"), before);
       }},
      {"sim_always_busy",
       [](Simulator& s) {
         const std::string before = s.SimDataText("usb0");
         // 1234 is usb0's PIN and 9999 is not, yet both calls give the same answer.
         EXPECT_EQ(s.UnlockSim("usb0", "1234"), kSimBusy);
         EXPECT_EQ(s.SetPin("usb0", "9999", "", false), kSimBusy);
         EXPECT_EQ(s.UnlockWithPuk("usb0", "12345678", "1234"), kSimBusy);
         EXPECT_EQ(s.SimDataText("usb0"), before);
       }},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir directory;
    const std::string path = directory.File("modems.json");
    SimulatorState state = DefaultState();
    // modems[0] is usb0. Without the fault switched on, the checks would run against a sound
    // modem, so the test stops here.
    ASSERT_TRUE(state.modems[0].faults.SwitchOn(c.fault));
    ReplaceFile(path, StateText(state));
    Simulator simulator(path, [](const std::string&, std::chrono::milliseconds) {});
    std::vector<std::string> ids;
    EXPECT_EQ(simulator.ListModems(ids), 2);
    c.check(simulator);
    // The other modem works on.
    EXPECT_TRUE(Parses(simulator.ModemDataText("usb1")));
    EXPECT_TRUE(Parses(simulator.SimDataText("usb1")));
    EXPECT_TRUE(Parses(simulator.ProfileText("usb1")));
    // This order is needed: usb1 starts out waiting for PIN 0000, and a modem connects only with a
    // ready SIM.
    EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimDone);
    EXPECT_EQ(simulator.Connect("usb1"), 1);
    EXPECT_EQ(simulator.Disconnect("usb1"), 1);
  }
}

TEST(FaultsTest, AFailingListLeavesEveryModemReachable) {
  TempDir directory;
  const std::string path = directory.File("modems.json");
  SimulatorState state = DefaultState();
  // This switch belongs to the whole state, not to the faults of one modem.
  state.listFails = true;
  ReplaceFile(path, StateText(state));
  Simulator simulator(path);
  std::vector<std::string> ids;
  EXPECT_LT(simulator.ListModems(ids), 0);
  EXPECT_TRUE(Parses(simulator.ModemDataText("usb0")));
  EXPECT_EQ(simulator.Connect("usb0"), 1);
}

}  // namespace
}  // namespace modemsim
