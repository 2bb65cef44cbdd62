// A connect brings the bearer's data path up before it answers, and a disconnect takes it down
// first: through the real daemon with fake AT modems, with the data path room itself (whose PPP
// cannot come up on a kernel without /dev/ppp) or a data path of the test's that keeps its
// records in memory, as the room keeps them for every process.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datapathlink.h"
#include "fakehost.h"
#include "fakemodem.h"
#include "jsonvalues.h"
#include "methods.h"
#include "serving.h"
#include "syslogcapture.h"
#include "tempdir.h"
#include "withoutnetadmin.h"

using namespace usbmodem;

namespace {

// A data path that comes up at once, for the bearers that ModemManager's fake modems make; the
// library's watch thread may call it too, and keeps it as long as it keeps the library's.
class RecordedDataPath {
 public:
  static std::shared_ptr<RecordedDataPath> Used() {
    auto recorded = std::make_shared<RecordedDataPath>();
    mmservice::ReplaceDataPath(std::make_shared<const mmservice::DataPath>(mmservice::DataPath{
        [] { return datapath::Outcome{}; },
        [recorded](const datapath::Request& request, datapath::Link*) {
          const std::lock_guard<std::mutex> lock(recorded->mutex_);
          recorded->requests_.push_back(request);
          recorded->up_[request.modem] = {"ppp0", datapath::Method::kPpp, "192.0.2.10", ""};
          return datapath::Outcome{};
        },
        [recorded](const std::string& modem) {
          const std::lock_guard<std::mutex> lock(recorded->mutex_);
          recorded->downs_ += recorded->up_.erase(modem) > 0 ? 1 : 0;
          return datapath::Outcome{};
        },
        [recorded](const std::string& modem) -> std::optional<datapath::Link> {
          const std::lock_guard<std::mutex> lock(recorded->mutex_);
          const auto found = recorded->up_.find(modem);
          return found != recorded->up_.end() ? std::optional<datapath::Link>(found->second)
                                              : std::nullopt;
        }}));
    return recorded;
  }

  // As another host's, in the records that every process reads.
  void LeftUp(const std::string& modem, const std::string& address) {
    const std::lock_guard<std::mutex> lock(mutex_);
    up_[modem] = {"ppp0", datapath::Method::kPpp, address, ""};
  }
  bool IsUp(const std::string& modem) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return up_.count(modem) > 0;
  }
  int Downs() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return downs_;
  }
  std::vector<datapath::Request> Requests() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, datapath::Link> up_;
  std::vector<datapath::Request> requests_;
  int downs_ = 0;
};

class DataPathTest : public ::testing::Test {
 protected:
  void SetUp() override { fakes::ClearLog(); }
  // The harness's choice (off) again for the other cases.
  void TearDown() override { mmservice::ReplaceDataPath(nullptr); }

  static Json::Value Data(const std::string& id) {
    const fakes::Answer answer = Serve(Get, Object({{"id", id}}));
    return answer.success ? answer.data : Json::Value();
  }

  static std::vector<std::string> LibraryLines() {
    std::vector<std::string> lines;
    for (const fakes::LogLine& line : fakes::CapturedLog()) {
      if (line.text.rfind("taluusbmodem: ", 0) == 0) {
        lines.push_back(line.text);
      }
    }
    return lines;
  }

  static void UseProfile(const std::string& id) {
    ExpectSuccess(
        Set, Object({{"id", id}, {"profile", R"({"apn": "internet.talu.test", "username": "talu",
                                             "password": "secret", "auth": "pap"})"}}));
  }
};

TEST_F(DataPathTest, AConnectWhoseDataPathCannotComeUpFailsAndLeavesNoBearer) {
  mmservice::ReplaceDataPath(
      std::make_shared<const mmservice::DataPath>(mmservice::RoomDataPath()));
  FakeModem modem({"490154203237882", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  UseProfile(id);
  ExpectFailure(Connect, Object({{"id", id}}));
  // The bearer was connected (the modem dialled) and then taken away.
  EXPECT_NE(modem.Commands().find("ATD"), std::string::npos);
  EXPECT_EQ(modem.Bearers(), std::vector<std::string>{});
  EXPECT_NE(Data(id)["state"], "connected");
  const std::vector<std::string> lines = LibraryLines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(
      lines[0].rfind("taluusbmodem: Connect [" + id + "]: the data path did not come up: ", 0), 0U)
      << lines[0];
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);
}

TEST_F(DataPathTest, WithoutTheRightToConfigureTheNetworkNoBearerIsMade) {
  mmservice::ReplaceDataPath(
      std::make_shared<const mmservice::DataPath>(mmservice::RoomDataPath()));
  FakeModem modem({"490154203237890", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  UseProfile(id);
  {
    const WithoutNetAdmin lowered;
    ExpectFailure(Connect, Object({{"id", id}}));
  }
  EXPECT_EQ(modem.Commands().find("ATD"), std::string::npos) << modem.Commands();
  EXPECT_EQ(modem.Bearers(), std::vector<std::string>{});
  const std::vector<std::string> lines = LibraryLines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines[0].find("CAP_NET_ADMIN"), std::string::npos) << lines[0];
}

TEST_F(DataPathTest, TheDataPathComesUpFromTheBearerAndIsTakenDownBeforeIt) {
  const auto dataPath = RecordedDataPath::Used();
  FakeModem modem({"490154203237825", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  UseProfile(id);
  ExpectSuccess(Connect, Object({{"id", id}}));
  const std::vector<datapath::Request> requests = dataPath->Requests();
  ASSERT_EQ(requests.size(), 1U);
  const datapath::Request& request = requests[0];
  EXPECT_EQ(request.modem, id);
  // The fake modem's bearer is PPP on its port.
  EXPECT_EQ(request.bearer.interface.rfind("abstract:", 0), 0U) << request.bearer.interface;
  EXPECT_EQ(request.bearer.ipv4.method, datapath::Method::kPpp);
  EXPECT_EQ(request.profile.username, "talu");
  EXPECT_EQ(request.profile.password, "secret");
  EXPECT_EQ(request.profile.auth, datapath::Auth::kPap);
  EXPECT_EQ(request.profile.mtu, 1500U);
  const Json::Value data = Data(id);
  EXPECT_EQ(data["state"], "connected");
  EXPECT_EQ(data["ip_address"], "192.0.2.10");
  ExpectSuccess(Disconnect, Object({{"id", id}}));
  EXPECT_EQ(dataPath->Downs(), 1);
  EXPECT_EQ(modem.Bearers(), std::vector<std::string>{});
  EXPECT_EQ(LibraryLines(), std::vector<std::string>{});
}

TEST_F(DataPathTest, AConnectionLeftUpByAnotherHostIsAdoptedShownAndTakenDown) {
  FakeModem modem({"490154203237833", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  UseProfile(id);
  // The other host's bearer, and its data path in the records that every process reads.
  ExpectSuccess(Connect, Object({{"id", id}}));
  const auto dataPath = RecordedDataPath::Used();
  dataPath->LeftUp(id, "192.0.2.20");
  EXPECT_EQ(Data(id)["ip_address"], "192.0.2.20");
  ExpectSuccess(Connect, Object({{"id", id}}));
  EXPECT_EQ(dataPath->Requests().size(), 0U);
  ExpectSuccess(Disconnect, Object({{"id", id}}));
  EXPECT_FALSE(dataPath->IsUp(id));
  EXPECT_EQ(modem.Bearers(), std::vector<std::string>{});
}

// The harness starts ModemManager again when it ends; the modem is gone until it is handed over
// again.
void RestartModemManager(const std::vector<std::string>&) {
  const std::string pidFile = std::getenv("MM_TEST_PID_FILE");
  const std::string before = ReadFile(pidFile);
  ASSERT_EQ(::kill(std::stoi(before), SIGTERM), 0);
  ASSERT_TRUE(Eventually([&] { return ReadFile(pidFile) != before; }));
}

// As the network drops it, or another client of ModemManager disconnects it.
void DisconnectBehindTheLibrarysBack(const std::vector<std::string>& bearers) {
  ASSERT_EQ(bearers.size(), 1U);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.ModemManager1", bearers[0].c_str(),
                                  "org.freedesktop.ModemManager1.Bearer", "Disconnect", nullptr,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, nullptr);
  g_object_unref(bus);
  ASSERT_NE(reply, nullptr);
  g_variant_unref(reply);
}

TEST_F(DataPathTest, ABearerThatGoesDownTakesItsDataPathDownWithinSeconds) {
  const struct {
    const char* how;
    const char* imei;
    void (*drop)(const std::vector<std::string>& bearers);
  } cases[] = {{"disconnected", "490154203237841", DisconnectBehindTheLibrarysBack},
               {"its modem gone", "490154203237858", RestartModemManager}};
  for (const auto& c : cases) {
    fakes::ClearLog();
    const auto dataPath = RecordedDataPath::Used();
    FakeModem modem({c.imei, false});
    const std::string& id = modem.Id();
    ASSERT_FALSE(id.empty()) << c.how;
    UseProfile(id);
    ExpectSuccess(Connect, Object({{"id", id}}));
    ASSERT_TRUE(dataPath->IsUp(id)) << c.how;
    c.drop(modem.Bearers());
    EXPECT_TRUE(Eventually([&] { return !dataPath->IsUp(id); }, 5)) << c.how;
    // The gone modem's "get" fails, with its own line after this one.
    const std::vector<std::string> lines = LibraryLines();
    ASSERT_FALSE(lines.empty()) << c.how;
    EXPECT_EQ(lines[0], "taluusbmodem: Connect [" + id +
                            "]: the bearer is gone, so its data path was taken down")
        << c.how;
    EXPECT_NE(Data(id)["state"], "connected") << c.how;
  }
}

}  // namespace
