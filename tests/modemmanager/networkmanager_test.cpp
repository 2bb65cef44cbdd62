// Where NetworkManager runs and manages the modem, a connect goes through it: the real daemons on
// the tests' private bus (modemmanager/demo/with-networkmanager), skipped elsewhere.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "client.h"
#include "fakehost.h"
#include "fakemodem.h"
#include "jsonvalues.h"
#include "methods.h"
#include "modemview.h"
#include "networkmanager.h"
#include "serving.h"
#include "syslogcapture.h"

using namespace usbmodem;

namespace {

// The names of NetworkManager's connections.
std::vector<std::string> ConnectionNames(GDBusConnection* bus) {
  std::vector<std::string> names;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings",
      "org.freedesktop.NetworkManager.Settings", "ListConnections", nullptr, G_VARIANT_TYPE("(ao)"),
      G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
  if (reply == nullptr) {
    return {"(unreadable)"};
  }
  GVariantIter* paths = nullptr;
  g_variant_get(reply, "(ao)", &paths);
  const gchar* path = nullptr;
  while (g_variant_iter_next(paths, "&o", &path)) {
    GVariant* settings = g_dbus_connection_call_sync(
        bus, "org.freedesktop.NetworkManager", path,
        "org.freedesktop.NetworkManager.Settings.Connection", "GetSettings", nullptr,
        G_VARIANT_TYPE("(a{sa{sv}})"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    const gchar* id = nullptr;
    GVariant* all = settings != nullptr ? g_variant_get_child_value(settings, 0) : nullptr;
    GVariant* connection = all != nullptr
                               ? g_variant_lookup_value(all, "connection", G_VARIANT_TYPE_VARDICT)
                               : nullptr;
    names.emplace_back(
        connection != nullptr && g_variant_lookup(connection, "id", "&s", &id) ? id : "(unnamed)");
    for (GVariant* value : {connection, all, settings}) {
      if (value != nullptr) {
        g_variant_unref(value);
      }
    }
  }
  g_variant_iter_free(paths);
  g_variant_unref(reply);
  return names;
}

TEST(NetworkManagerTest, AConnectGoesThroughNetworkManagerWhereItManagesTheModem) {
  if (std::getenv("NM_TEST_LOG") == nullptr) {
    GTEST_SKIP() << "no NetworkManager of the tests' own (with-networkmanager)";
  }
  FakeModem modem({"490154203237866", false});
  const std::string& id = modem.Id();
  ASSERT_FALSE(id.empty());
  const mmservice::ViewRead read =
      mmservice::ReadView(id, mmservice::After(mmservice::kCallTimeoutMs));
  ASSERT_FALSE(read.failure.Failed()) << read.failure.reason;
  const mmservice::ModemView& view = read.view;
  ASSERT_TRUE(Eventually([&] {
    return !mmservice::NetworkManagerDevice(view.connection.get(), view.path).empty();
  })) << "NetworkManager did not take the modem";
  fakes::ClearLog();
  ExpectSuccess(Set, Object({{"id", id}, {"profile", R"({"apn": "nm.talu.test"})"}}));
  // NetworkManager connects the bearer (the modem dials the profile's APN) and then starts pppd on
  // its port, which this kernel cannot run (no /dev/ppp): it gives the connection up.
  ExpectFailure(Connect, Object({{"id", id}}));
  EXPECT_NE(modem.Commands().find("\"nm.talu.test\""), std::string::npos) << modem.Commands();
  EXPECT_NE(modem.Commands().find("ATD"), std::string::npos);
  std::vector<std::string> lines;
  for (const fakes::LogLine& line : fakes::CapturedLog()) {
    if (line.text.rfind("taluusbmodem: ", 0) == 0) {
      lines.push_back(line.text);
    }
  }
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_EQ(lines[0].rfind(
                "taluusbmodem: Connect [" + id + "]: NetworkManager gave the connection up", 0),
            0U)
      << lines[0];
  // Its connection was kept in its memory only, and went with the activation. NetworkManager may
  // hold one of its own for the loopback, which it finds configured.
  const std::vector<std::string> names = ConnectionNames(view.connection.get());
  EXPECT_EQ(std::count(names.begin(), names.end(), "usbmodem " + id), 0)
      << ::testing::PrintToString(names);
  EXPECT_EQ(modem.Bearers(), std::vector<std::string>{});
}

}  // namespace
