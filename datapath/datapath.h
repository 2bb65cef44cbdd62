// The data path of a connected bearer: what a connection manager does once ModemManager says
// "connected" (addresses, routes, DNS, pppd or a DHCP client), through the kernel and the system's
// services. It keeps a small record per modem in a runtime folder, under a lock, so that any
// process can take down or adopt what another brought up, and no two run one modem's data path.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace datapath {

// The values of ModemManager's MMBearerIpMethod, so that a bearer's "method" converts as it is.
enum class Method : unsigned { kUnknown = 0, kPpp = 1, kStatic = 2, kDhcp = 3 };

// One family of a bearer's Ip4Config or Ip6Config as ModemManager gives it; a family that the
// bearer did not configure keeps kUnknown.
struct IpConfig {
  Method method = Method::kUnknown;
  std::string address;
  unsigned prefix = 0;
  std::string gateway;
  std::vector<std::string> dns;  // dns1, dns2, dns3 as given
  unsigned mtu = 0;              // 0: not given
};

// The bearer's "Interface": its network interface, or for ppp its data port (ttyUSB2).
struct Bearer {
  std::string interface;
  IpConfig ipv4;
  IpConfig ipv6;
};

enum class Auth { kNone, kPap, kChap };

// What the modem's profile adds: the MTU where the bearer gives none, and pppd's login.
struct Profile {
  unsigned mtu = 0;
  std::string username;
  std::string password;
  Auth auth = Auth::kNone;
};

struct Request {
  std::string modem;  // the modem's id, which names its record
  Bearer bearer;
  Profile profile;
  std::chrono::steady_clock::time_point deadline;
};

// Where the records live and where the tools are found; FromEnvironment() gives the defaults.
struct Settings {
  // USBMODEM_DATA_PATH_DIR, else /run/usbmodem-datapath.
  std::string runtimeDirectory;
  // Where pppd and busybox (udhcpc) are looked for: PATH, then /usr/sbin and /sbin.
  std::string toolPath;
  // The kernel's PPP device, without which pppd cannot run.
  std::string pppDevice = "/dev/ppp";
  // One line each for the log; never a secret.
  std::function<void(const std::string&)> log;

  static Settings FromEnvironment();
};

// A data path that is up: its interface (for ppp, pppd's) and addresses, without prefix.
struct Link {
  std::string interface;
  Method method = Method::kUnknown;
  std::string ipv4;
  std::string ipv6;
};

// Empty where it worked, else why not, for the log.
struct Outcome {
  std::string failure;
  bool ok() const { return failure.empty(); }
};

// Whether this process may configure the network (root or CAP_NET_ADMIN); asked before the
// bearer is made.
Outcome MayConfigureNetwork();

// Brings the modem's data path up by its deadline, or leaves nothing of it and says why. A data
// path of this modem that is up already (another host's) is adopted as it is; one whose
// interface or process is gone is taken down first.
Outcome Up(const Request& request, const Settings& settings, Link* link = nullptr);

// Takes the modem's data path down (DNS, routes, addresses, pppd or the DHCP client), from any
// process; none at all is no failure.
Outcome Down(const std::string& modem, const Settings& settings);

// The modem's data path where it is up, from any process.
std::optional<Link> Current(const std::string& modem, const Settings& settings);

}  // namespace datapath
