// The data path's DNS servers per link: systemd-resolved, resolvconf, or neither. Apart from the
// other tests, as a connection to resolved leaves GLib's threads in the process, which the other
// tests' forked children must not inherit.
#include "fakeresolved.h"
#include "fixture.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace {

using datapathtest::DataPath;
using datapathtest::kModem;
using datapathtest::Network;
using datapathtest::ReadAll;
using datapathtest::Static;

TEST_F(DataPath, DnsWithoutResolvedOrResolvconfIsNotSetAndSaysSoOnce) {
  const datapath::Request request =
      RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4, {"10.77.0.1"})));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  EXPECT_NE(logged.find("DNS servers of wwan0 are not set: neither systemd-resolved runs nor "
                        "resolvconf is installed"),
            std::string::npos)
      << logged;
}

TEST_F(DataPath, DnsGoesToResolvedPerLinkWhereItRunsAndIsRevertedByDown) {
  datapathtest::FakeResolved resolved;
  if (std::string why = resolved.Start(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  setenv("DBUS_SYSTEM_BUS_ADDRESS", resolved.Address().c_str(), 1);
  const datapath::Request request =
      RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4, {"10.77.0.1", "9.9.9.9"}),
                            Static("2001:db8:77::2", 64, Network::kGateway6, {"2001:db8:77::1"})));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  const std::string ifindex = std::to_string(if_nametoindex(Network::kInterface));
  EXPECT_EQ(resolved.Calls(), std::vector<std::string>{"SetLinkDNS " + ifindex +
                                                       " 10.77.0.1 9.9.9.9 2001:db8:77::1"});
  ASSERT_TRUE(datapath::Down(kModem, settings).ok());
  EXPECT_EQ(resolved.Calls().back(), "RevertLink " + ifindex);
}

TEST_F(DataPath, DnsGoesToResolvconfWhereResolvedDoesNotRun) {
  const std::string script = tools + "/resolvconf";
  std::ofstream(script) << "#!/bin/sh\necho \"$* $(tr '\\n' ,)\" >>'" << folder << "/resolvconf'\n";
  chmod(script.c_str(), 0755);
  const datapath::Request request =
      RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4, {"10.77.0.1"})));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  EXPECT_EQ(ReadAll(folder + "/resolvconf"), "-a wwan0.usbmodem nameserver 10.77.0.1,\n");
  ASSERT_TRUE(datapath::Down(kModem, settings).ok());
  EXPECT_EQ(ReadAll(folder + "/resolvconf"),
            "-a wwan0.usbmodem nameserver 10.77.0.1,\n-d wwan0.usbmodem \n");
}

}  // namespace
