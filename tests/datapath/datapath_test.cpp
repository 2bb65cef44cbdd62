// The data path against the real kernel, in network namespaces of the test's own.
#include "fixture.h"
#include "ppp.h"
#include "withoutnetadmin.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using datapathtest::DataPath;
using datapathtest::kModem;
using datapathtest::Network;
using datapathtest::ProcessesHere;
using datapathtest::ReadAll;
using datapathtest::ShellOutput;
using datapathtest::Static;
using datapathtest::WithMethod;

struct Row {
  const char* name;
  datapath::Bearer bearer;
  std::vector<std::string> reached;  // through the data path, the far side's addresses
  bool dhcpServer = false;
  const char* ipv4 = "";  // the address the link shows, where it is known beforehand
  const char* ipv6 = "";
};

// The bearer configurations as ModemManager gives them.
const Row kRows[] = {
    {"Ipv4Static",
     {Network::kInterface, Static("10.77.0.2", 24, Network::kGateway4, {"10.77.0.1"}, 1400), {}},
     {Network::kGateway4, Network::kBeyond4},
     false,
     "10.77.0.2"},
    {"Ipv6Static",
     {Network::kInterface, {}, Static("2001:db8:77::2", 64, Network::kGateway6)},
     {Network::kGateway6, Network::kBeyond6},
     false,
     "",
     "2001:db8:77::2"},
    {"Ipv4AndIpv6Static",
     {Network::kInterface, Static("10.77.0.2", 24, Network::kGateway4),
      Static("2001:db8:77::2", 64, Network::kGateway6)},
     {Network::kBeyond4, Network::kBeyond6},
     false,
     "10.77.0.2",
     "2001:db8:77::2"},
    {"Ipv4Dhcp",
     {Network::kInterface, WithMethod(datapath::Method::kDhcp), {}},
     {Network::kGateway4, Network::kBeyond4},
     true,
     "10.77.0.50"},
};

// Its name, for the test's name and its failures.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class BearerConfiguration : public DataPath, public ::testing::WithParamInterface<Row> {};

TEST_P(BearerConfiguration, ReachesTheFarSideThroughTheDataPathAndNotAfterItIsDown) {
  const Row& row = GetParam();
  if (row.dhcpServer) {
    ASSERT_TRUE(network.ServeDhcp(folder));
  }
  for (const std::string& address : row.reached) {
    EXPECT_FALSE(network.Reaches(address)) << address << " before the data path";
  }
  datapath::Link link;
  const datapath::Outcome up = datapath::Up(RequestOf(row.bearer), settings, &link);
  ASSERT_TRUE(up.ok()) << up.failure;
  EXPECT_EQ(link.interface, Network::kInterface);
  EXPECT_EQ(link.ipv4, row.ipv4);
  EXPECT_EQ(link.ipv6, row.ipv6);
  for (const std::string& address : row.reached) {
    EXPECT_TRUE(network.Reaches(address)) << address << " through the data path";
  }
  EXPECT_NE(ShellOutput("ip route show default; ip -6 route show default").find("metric 700"),
            std::string::npos);
  EXPECT_EQ(ProcessesHere("udhcpc"), row.dhcpServer ? 1 : 0);
  const std::optional<datapath::Link> current = datapath::Current(kModem, settings);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->ipv4, link.ipv4);
  EXPECT_EQ(current->ipv6, link.ipv6);

  const datapath::Outcome down = datapath::Down(kModem, settings);
  EXPECT_TRUE(down.ok()) << down.failure;
  for (const std::string& address : row.reached) {
    EXPECT_FALSE(network.Reaches(address)) << address << " after the data path is down";
  }
  ExpectNothingLeft();
  EXPECT_EQ(ProcessesHere("udhcpc"), 0);
}

INSTANTIATE_TEST_SUITE_P(AsModemManagerGivesThem, BearerConfiguration, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(DataPath, PppRowRunsOnlyWhereTheKernelHasPpp) {
  if (access("/dev/ppp", F_OK) != 0) {
    GTEST_SKIP() << "the kernel has no PPP (/dev/ppp is missing): pppd cannot make a link here";
  }
  GTEST_SKIP() << "a PPP peer on the far side of a pseudo terminal is not built yet";
}

TEST_F(DataPath, StaticMtuIsTheBearersElseTheProfiles) {
  datapath::Request request =
      RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4, {}, 1400)));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  EXPECT_NE(ShellOutput("ip -o link show dev wwan0").find("mtu 1400 "), std::string::npos);
  ASSERT_TRUE(datapath::Down(kModem, settings).ok());
  request.bearer.ipv4.mtu = 0;
  request.profile.mtu = 1280;
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  EXPECT_NE(ShellOutput("ip -o link show dev wwan0").find("mtu 1280 "), std::string::npos);
}

TEST_F(DataPath, Ipv6DhcpAcceptsRouterAdvertisementsUntilDown) {
  const std::string acceptRa = "/proc/sys/net/ipv6/conf/wwan0/accept_ra";
  const std::string before = ReadAll(acceptRa);
  datapath::Request request = RequestOf(OnInterface({}, WithMethod(datapath::Method::kDhcp)));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  EXPECT_EQ(ReadAll(acceptRa), "2\n");
  ASSERT_TRUE(datapath::Down(kModem, settings).ok());
  EXPECT_EQ(ReadAll(acceptRa), before);
}

TEST_F(DataPath, AHostThatStartsLaterAdoptsTheDataPathAndTakesItDown) {
  const datapath::Request request =
      RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4)));
  const pid_t earlier = fork();
  if (earlier == 0) {
    _exit(datapath::Up(request, settings).ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(earlier, &status, 0), earlier);
  ASSERT_EQ(status, 0);
  const std::optional<datapath::Link> adopted = datapath::Current(kModem, settings);
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->ipv4, "10.77.0.2");
  // Its Up keeps what runs, never a second data path.
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  EXPECT_NE(logged.find("up already, kept as it is"), std::string::npos) << logged;
  EXPECT_EQ(ShellOutput("ip -o -4 addr show dev wwan0 | wc -l"), "1\n");
  ASSERT_TRUE(datapath::Down(kModem, settings).ok());
  EXPECT_FALSE(network.Reaches(Network::kGateway4));
  ExpectNothingLeft();
}

TEST_F(DataPath, ADhcpClientThatEndedIsNoDataPathUpAndTheNextUpBringsItUpAfresh) {
  ASSERT_TRUE(network.ServeDhcp(folder));
  const datapath::Request request = RequestOf(OnInterface(WithMethod(datapath::Method::kDhcp)));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  pid_t client = 0;
  std::istringstream(ShellOutput("sed -n 's/^pid \\([0-9]*\\) .*/\\1/p' '" +
                                 settings.runtimeDirectory + "/" + kModem + ".record'")) >>
      client;
  ASSERT_GT(client, 0);
  ASSERT_EQ(kill(client, SIGKILL), 0);
  while (ProcessesHere("udhcpc") != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(datapath::Current(kModem, settings));
  datapath::Link link;
  ASSERT_TRUE(datapath::Up(request, settings, &link).ok());
  EXPECT_EQ(link.ipv4, "10.77.0.50");
  EXPECT_EQ(ProcessesHere("udhcpc"), 1);
  EXPECT_TRUE(network.Reaches(Network::kBeyond4));
}

TEST_F(DataPath, UpWaitsForAnotherProcessOnTheSameModemAndGivesUpAtItsDeadline) {
  const datapath::Request first =
      RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4)));
  ASSERT_TRUE(datapath::Up(first, settings).ok());
  const int lock = open((settings.runtimeDirectory + "/" + kModem + ".lock").c_str(), O_RDWR);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  datapath::Request second = first;
  second.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  const datapath::Outcome refused = datapath::Up(second, settings);
  EXPECT_NE(refused.failure.find("another process"), std::string::npos) << refused.failure;
  close(lock);
  EXPECT_TRUE(network.Reaches(Network::kGateway4));
}

// The bad cases: each answers at once with its reason and leaves nothing up.

TEST_F(DataPath, WithoutCapNetAdminTheProcessMayNotConfigureTheNetwork) {
  EXPECT_TRUE(datapath::MayConfigureNetwork().ok());
  const pid_t child = fork();
  if (child == 0) {
    const WithoutNetAdmin lowered;
    const datapath::Outcome allowed = datapath::MayConfigureNetwork();
    const datapath::Outcome up =
        datapath::Up(RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4))), settings);
    const bool said =
        allowed.failure.find("CAP_NET_ADMIN") != std::string::npos && up.failure == allowed.failure;
    _exit(said ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ExpectNothingLeft();
}

TEST_F(DataPath, ABearerInterfaceThatDoesNotExistFails) {
  datapath::Request request = RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4)));
  request.bearer.interface = "wwan9";
  const datapath::Outcome up = datapath::Up(request, settings);
  EXPECT_EQ(up.failure, "the bearer's interface wwan9 does not exist");
  ExpectNothingLeft();
}

TEST_F(DataPath, ABearerInterfaceThatIsNoNameFailsBeforeAnythingIsTouched) {
  for (const char* name : {"../wwan0", "wwan0/x", "a name", ""}) {
    datapath::Request request = RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4)));
    request.bearer.interface = name;
    EXPECT_NE(datapath::Up(request, settings).failure.find("is no interface name"),
              std::string::npos)
        << name;
  }
  ExpectNothingLeft();
}

TEST_F(DataPath, AStaticFamilyWithoutAnAddressOrAPrefixFailsBeforeAnythingIsTouched) {
  const datapath::Bearer bearers[] = {
      OnInterface(Static("10.77.0.2", 0, Network::kGateway4)),
      OnInterface(Static("10.77.0.2", 33, Network::kGateway4)),
      OnInterface(Static("", 24, Network::kGateway4)),
      OnInterface({}, Static("2001:db8:77::2", 129, Network::kGateway6)),
  };
  for (const datapath::Bearer& bearer : bearers) {
    const datapath::Outcome up = datapath::Up(RequestOf(bearer), settings);
    EXPECT_NE(up.failure.find("gives no address with a prefix"), std::string::npos) << up.failure;
  }
  ExpectNothingLeft();
}

TEST_F(DataPath, ABearerMadeAnewWithAnotherAddressIsBroughtUpAnewNotKept) {
  datapath::Request request = RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4)));
  ASSERT_TRUE(datapath::Up(request, settings).ok());
  request.bearer.ipv4.address = "10.77.0.3";
  datapath::Link link;
  ASSERT_TRUE(datapath::Up(request, settings, &link).ok());
  EXPECT_EQ(link.ipv4, "10.77.0.3");
  EXPECT_EQ(ShellOutput("ip -o -4 addr show dev wwan0 | grep -o 'inet [0-9./]*'"),
            "inet 10.77.0.3/24\n");
  EXPECT_TRUE(network.Reaches(Network::kBeyond4));
}

TEST_F(DataPath, ARuntimeFolderThatOthersMayWriteIsRefused) {
  ASSERT_EQ(mkdir(settings.runtimeDirectory.c_str(), 0777), 0);
  ASSERT_EQ(chmod(settings.runtimeDirectory.c_str(), 0777), 0);
  EXPECT_EQ(
      datapath::Up(RequestOf(OnInterface(WithMethod(datapath::Method::kDhcp))), settings).failure,
      "the data path's folder " + settings.runtimeDirectory + " is not this user's alone");
  ExpectNothingLeft();
}

TEST_F(DataPath, AnAddressThatAnotherInterfaceHoldsFails) {
  ASSERT_EQ(datapathtest::Shell("ip link add other0 type veth peer name other1 && "
                                "ip addr add 10.77.0.2/24 dev other0"),
            0);
  const datapath::Outcome up =
      datapath::Up(RequestOf(OnInterface(Static("10.77.0.2", 24, Network::kGateway4))), settings);
  EXPECT_EQ(up.failure, "the address 10.77.0.2 is taken by the interface other0");
  ExpectNothingLeft();
}

TEST_F(DataPath, NoDhcpLeaseWithinItsBoundFailsAndStopsTheClient) {
  const datapath::Outcome up =
      datapath::Up(RequestOf(OnInterface(WithMethod(datapath::Method::kDhcp))), settings);
  EXPECT_NE(up.failure.find("no DHCP lease on wwan0"), std::string::npos) << up.failure;
  ExpectNothingLeft();
  EXPECT_EQ(ProcessesHere("udhcpc"), 0);
}

TEST_F(DataPath, AMissingDhcpClientOrPppdNamesItsPackage) {
  unlink((tools + "/busybox").c_str());
  EXPECT_EQ(
      datapath::Up(RequestOf(OnInterface(WithMethod(datapath::Method::kDhcp))), settings).failure,
      "the DHCP client, busybox's udhcpc, is not installed (Debian package busybox)");
  ExpectNothingLeft();
  const datapath::Bearer ppp{"ttyUSB2", WithMethod(datapath::Method::kPpp), {}};
  EXPECT_EQ(datapath::Up(RequestOf(ppp), settings).failure,
            "pppd is not installed (Debian package ppp)");
}

TEST(PppdArguments, AreTakenByDebiansPppd) {
  const std::string pppd = ShellOutput("PATH=$PATH:/usr/sbin:/sbin command -v pppd");
  if (pppd.empty()) {
    GTEST_SKIP() << "pppd is not installed (Debian package ppp)";
  }
  for (const datapath::Auth auth :
       {datapath::Auth::kNone, datapath::Auth::kPap, datapath::Auth::kChap}) {
    datapath::Profile profile;
    profile.username = "web";
    profile.auth = auth;
    // Its options read (dryrun), the plugin loaded, then it ends without a PPP device or port.
    std::string command = pppd.substr(0, pppd.find('\n'));
    for (const std::string& argument :
         datapath::PppdArguments("/dev/null", "ppp-test", profile, 0, true)) {
      command += " '" + argument + "'";
    }
    const std::string output = ShellOutput(command + " dryrun </dev/null 2>&1");
    EXPECT_NE(output.find("Plugin passwordfd.so loaded"), std::string::npos) << output;
    EXPECT_EQ(output.find("option"), std::string::npos) << output;
  }
}

TEST_F(DataPath, AKernelWithoutPppFails) {
  StandInPppd();
  settings.pppDevice = folder + "/no-ppp";
  // ModemManager's test mode names its ports abstract:NAME: the kernel's lack is still the reason.
  for (const char* port : {"ttyUSB2", "abstract:fake0"}) {
    const datapath::Bearer ppp{port, WithMethod(datapath::Method::kPpp), {}};
    EXPECT_EQ(datapath::Up(RequestOf(ppp), settings).failure,
              "the kernel has no PPP (" + settings.pppDevice + " is missing)")
        << port;
  }
  EXPECT_NE(access((folder + "/cmdline").c_str(), F_OK), 0) << "pppd was started";
}

TEST_F(DataPath, PppdGetsThePasswordThroughAPipeNeverItsCommandLineOrEnvironment) {
  StandInPppd();
  settings.pppDevice = "/dev/null";  // stands in for the kernel's PPP
  datapath::Request request = RequestOf({"null", WithMethod(datapath::Method::kPpp), {}});
  request.profile.username = "web";
  request.profile.password = "s3cret-Passw0rd";
  request.profile.auth = datapath::Auth::kPap;
  // A descriptor of the host's that was not opened close-on-exec.
  const int hosts = open("/dev/null", O_RDONLY);
  ASSERT_EQ(dup2(hosts, 50), 50);
  const datapath::Outcome up = datapath::Up(request, settings);
  close(50);
  close(hosts);
  EXPECT_EQ(up.failure,
            "pppd on /dev/null ended (exit status 1) before its link came up; its lines are in "
            "the system log");
  EXPECT_EQ(ReadAll(folder + "/password"), request.profile.password);
  const std::string cmdline = ReadAll(folder + "/cmdline");
  const std::string environ = ReadAll(folder + "/environ");
  ASSERT_FALSE(cmdline.empty());
  EXPECT_EQ(cmdline.find(request.profile.password), std::string::npos) << cmdline;
  EXPECT_EQ(environ.find(request.profile.password), std::string::npos) << environ;
  EXPECT_NE(cmdline.find(std::string("user") + '\0' + "web"), std::string::npos);
  EXPECT_NE(cmdline.find("refuse-chap"), std::string::npos);
  EXPECT_EQ(logged.find(request.profile.password), std::string::npos);
  const std::string fds = "\n" + ReadAll(folder + "/fds");
  EXPECT_NE(fds.find("\n3\n"), std::string::npos) << fds;
  EXPECT_EQ(fds.find("\n50\n"), std::string::npos) << fds;
}

}  // namespace
