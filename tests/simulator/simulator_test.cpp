/*
 * Tests the Simulator as a whole: its default modems, unknown ids, the connection states, and
 * calls that overlap. Calls go in by modem id, and the results are read back from the JSON texts
 * for modem and SIM data. Each test builds its own Simulator with an empty string as first
 * argument, so changes do not carry over from one test to another. The overlap tests also pass a
 * wait function: a Gate stops one operation halfway while the test makes further calls, and an
 * empty function lets many threads run without delay.
 */
#include "simulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gate.h"
#include "jsonvalues.h"
#include "simstatus.h"

namespace modemsim {
namespace {

// The ids come back through the argument, in the order the tests compare. A negative return value
// fails the calling test, which still goes on with whatever ids were filled in.
std::vector<std::string> List(Simulator& simulator) {
  std::vector<std::string> ids;
  EXPECT_GE(simulator.ListModems(ids), 0);
  return ids;
}

TEST(DefaultModemsTest, AreAReadyModemAndOneWaitingForItsPin) {
  Simulator simulator("");
  EXPECT_EQ(List(simulator), (std::vector<std::string>{"usb0", "usb1"}));

  const Json::Value ready = Parsed(simulator.ModemDataText("usb0"));
  EXPECT_EQ(ready["id"], "usb0");
  EXPECT_EQ(ready["state"], "registered");
  EXPECT_EQ(ready["operator_name"], "Telekom.de");
  EXPECT_EQ(ready["mcc"], "262");
  EXPECT_EQ(ready["mnc"], "01");
  EXPECT_EQ(ready["access_technology"], "lte");
  // Without a connection the field is absent, not empty.
  EXPECT_FALSE(ready.isMember("ip_address"));
  for (const char* field : {"manufacturer", "model", "firmware", "imei"}) {
    EXPECT_NE(ready[field].asString(), "") << field;
  }
  EXPECT_EQ(ready["imei"].asString().size(), 15u);
  EXPECT_TRUE(ready["signal_quality"].isInt());

  const Json::Value locked = Parsed(simulator.ModemDataText("usb1"));
  EXPECT_EQ(locked["state"], "locked");
  EXPECT_EQ(locked["operator_name"], "") << "no operator before the SIM is unlocked";

  // Compares the whole object, so a field added to the SIM data fails here until it is listed.
  EXPECT_EQ(Parsed(simulator.SimDataText("usb0")),
            Parsed(R"({"iccid": "8949017012345678904", "imsi": "262011234567890",
                       "operator": "Telekom", "lock_state": "ready", "pin_protected": true,
                       "pin_attempts_left": 3, "puk_attempts_left": 10})"));
  const Json::Value lockedSim = Parsed(simulator.SimDataText("usb1"));
  EXPECT_EQ(lockedSim["lock_state"], "sim-pin");
  EXPECT_EQ(lockedSim["imsi"], "") << "the IMSI is read only after the PIN";
}

TEST(DefaultModemsTest, TakeTheirDocumentedPinsAndPuks) {
  Simulator simulator("");
  EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimDone);
  EXPECT_EQ(simulator.SetPin("usb0", "1234", "", false), kSimDone);
  // The PUK is accepted although this SIM is not locked; it just sets the new PIN. The same holds
  // for usb1 below, which has been unlocked by then.
  EXPECT_EQ(simulator.UnlockWithPuk("usb0", "12345678", "2222"), kSimDone);
  EXPECT_EQ(simulator.UnlockWithPuk("usb1", "87654321", "3333"), kSimDone);
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb1"))["state"], "registered");
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb1"))["operator_name"], "Vodafone UK");
}

TEST(UnknownModemTest, FailsEveryCall) {
  Simulator simulator("");
  // Ids must match exactly: "USB0" is as unknown as "usb9". The failure value depends on the kind
  // of call: an empty text for data, 0 for profile and connection calls, and kSimNoSuchModem for
  // SIM calls.
  for (const std::string id : {"usb9", "", "USB0"}) {
    EXPECT_EQ(simulator.ModemDataText(id), "");
    EXPECT_EQ(simulator.SimDataText(id), "");
    EXPECT_EQ(simulator.ProfileText(id), "");
    EXPECT_EQ(simulator.StoreProfile(id, "{}"), 0);
    EXPECT_EQ(simulator.Connect(id), 0);
    EXPECT_EQ(simulator.Disconnect(id), 0);
    EXPECT_EQ(simulator.UnlockSim(id, "1234"), kSimNoSuchModem);
    EXPECT_EQ(simulator.SetPin(id, "1234", "", true), kSimNoSuchModem);
    EXPECT_EQ(simulator.UnlockWithPuk(id, "12345678", "1234"), kSimNoSuchModem);
  }
}

// One call with its expected result and the state of both modems afterwards, so that a side effect
// on the other modem is noticed.
struct ConnectionStep {
  const char* what;
  std::function<int(Simulator&)> call;
  int result;
  const char* usb0State;
  const char* usb1State;
};

TEST(ConnectionTest, ConnectsOnlyARegisteredModemWithAReadySim) {
  // The steps run in order on one simulator. Connecting twice succeeds both times, but a second
  // disconnect answers 0.
  const ConnectionStep steps[] = {
      {"disconnect a modem that is not connected",
       [](Simulator& s) { return s.Disconnect("usb0"); }, 0, "registered", "locked"},
      {"connect a modem whose SIM waits for its PIN",
       [](Simulator& s) { return s.Connect("usb1"); }, 0, "registered", "locked"},
      {"connect", [](Simulator& s) { return s.Connect("usb0"); }, 1, "connected", "locked"},
      {"connect again", [](Simulator& s) { return s.Connect("usb0"); }, 1, "connected", "locked"},
      {"disconnect", [](Simulator& s) { return s.Disconnect("usb0"); }, 1, "registered", "locked"},
      {"disconnect again", [](Simulator& s) { return s.Disconnect("usb0"); }, 0, "registered",
       "locked"},
      {"unlock the second SIM", [](Simulator& s) { return s.UnlockSim("usb1", "0000"); }, kSimDone,
       "registered", "registered"},
      {"connect the second modem", [](Simulator& s) { return s.Connect("usb1"); }, 1, "registered",
       "connected"},
      {"connect the first again", [](Simulator& s) { return s.Connect("usb0"); }, 1, "connected",
       "connected"},
      {"three wrong PINs lock the SIM and drop the connection",
       [](Simulator& s) {
         // The attempts go from 3 to 0, and only the third answer is returned for comparison.
         // Losing the SIM ends usb0's connection, while usb1 stays connected.
         s.SetPin("usb0", "9999", "", true);
         s.SetPin("usb0", "9999", "", true);
         return s.SetPin("usb0", "9999", "", true);
       },
       kSimWrongPin, "locked", "connected"},
      {"disconnect the dropped connection", [](Simulator& s) { return s.Disconnect("usb0"); }, 0,
       "locked", "connected"},
  };
  Simulator simulator("");
  for (const ConnectionStep& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.call(simulator), step.result);
    const Json::Value usb0 = Parsed(simulator.ModemDataText("usb0"));
    const Json::Value usb1 = Parsed(simulator.ModemDataText("usb1"));
    EXPECT_EQ(usb0["state"], step.usb0State);
    EXPECT_EQ(usb1["state"], step.usb1State);
    for (const Json::Value& modem : {usb0, usb1}) {
      // An address must be present exactly when the modem is connected, which is checked for both
      // modems after each step.
      EXPECT_EQ(modem.isMember("ip_address"), modem["state"] == "connected");
    }
  }
  // usb1 is still connected after the last step, so it has an address; rfind with position 0 tests
  // whether it starts with "100.".
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb1"))["ip_address"].asString().rfind("100.", 0), 0u);
}

TEST(ConnectionTest, ReportsConnectingWhileTheConnectionComesUp) {
  // Declared before the simulator so that it is destroyed after it: the wait function handed over
  // keeps a pointer to the gate.
  Gate gate("usb0");
  Simulator simulator("", gate.Wait());
  int connected = -1;
  std::thread connecting([&] { connected = simulator.Connect("usb0"); });
  // Without this the checks below could run before the other thread has begun to connect, and
  // would then see "registered".
  gate.AwaitHeld();
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb0"))["state"], "connecting");
  // Answers at once instead of waiting for the attempt under way; if it waited, Release below
  // would not be reached.
  EXPECT_EQ(simulator.Connect("usb0"), 0) << "one connection attempt at a time";
  EXPECT_EQ(simulator.Disconnect("usb0"), 0) << "not connected yet";
  gate.Release();
  // The join also makes it valid to read the result, which the other thread writes.
  connecting.join();
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(Parsed(simulator.ModemDataText("usb0"))["state"], "connected");
}

TEST(BusySimTest, AnswersBusyOnTheSameModemAndBlocksNoOtherModem) {
  Gate gate("usb0");
  Simulator simulator("", gate.Wait());
  int first = -100;
  std::thread slow([&] { first = simulator.SetPin("usb0", "1234", "", false); });
  gate.AwaitHeld();

  // All three SIM calls are refused while the first is held, even though the PIN and PUK given are
  // right.
  EXPECT_EQ(simulator.UnlockSim("usb0", "1234"), kSimBusy);
  EXPECT_EQ(simulator.SetPin("usb0", "1234", "", true), kSimBusy);
  EXPECT_EQ(simulator.UnlockWithPuk("usb0", "12345678", "1234"), kSimBusy);
  EXPECT_EQ(Parsed(simulator.SimDataText("usb0"))["pin_attempts_left"], 3)
      << "a busy answer costs no attempt";
  // Neither the other modem nor the busy modem's other calls wait for the SIM operation.
  EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimDone);
  // The gate lets this through although it is the same modem, because it holds only the first wait
  // for usb0, and SetPin has used that up.
  EXPECT_EQ(simulator.Connect("usb0"), 1);
  // The held call has not taken effect yet; its change shows after Release.
  EXPECT_EQ(Parsed(simulator.SimDataText("usb0"))["pin_protected"], true);

  gate.Release();
  slow.join();
  EXPECT_EQ(first, kSimDone);
  EXPECT_EQ(Parsed(simulator.SimDataText("usb0"))["pin_protected"], false);
  EXPECT_EQ(simulator.SetPin("usb0", "1234", "", false), kSimUnchanged) << "no longer busy";
}

TEST(BusySimTest, ManyThreadsOnManyModemsEachGetOneAnswer) {
  // The wait function returns at once, so the threads meet as closely as the scheduler allows.
  Simulator simulator("", [](const std::string&, std::chrono::milliseconds) {});
  std::vector<std::thread> threads;
  // Sized before the threads start and not resized after, so each thread can write its own element
  // without a lock.
  std::vector<int> statuses(16, -100);
  for (size_t i = 0; i < statuses.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      const bool first = i % 2 == 0;
      statuses[i] =
          first ? simulator.SetPin("usb0", "1234", "", true) : simulator.UnlockSim("usb1", "0000");
      // The text is not checked; the call mixes reads with the SIM operations of other threads.
      simulator.ModemDataText(first ? "usb0" : "usb1");
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  int done = 0;
  for (const int status : statuses) {
    // Eight threads ask usb0 for the protection it already has, so they get kSimUnchanged or
    // kSimBusy. Of the eight that unlock usb1, one gets kSimDone and the others come too late or
    // find it busy. Which thread wins is left open; the total is not.
    EXPECT_TRUE(status == kSimDone || status == kSimUnchanged || status == kSimBusy) << status;
    done += status == kSimDone;
  }
  EXPECT_EQ(done, 1) << "exactly one unlock of usb1 does anything";
  EXPECT_EQ(Parsed(simulator.SimDataText("usb1"))["lock_state"], "ready");
}

}  // namespace
}  // namespace modemsim
