#include "datapath.h"

#include "dhcp.h"
#include "dns.h"
#include "netlink.h"
#include "ppp.h"
#include "process.h"
#include "record.h"

#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

namespace datapath {
namespace {

// What NetworkManager gives mobile broadband, so that a wired default route keeps winning.
constexpr unsigned kRouteMetric = 700;
// Down's wait for a process that is bringing the same modem's data path up.
constexpr auto kDownWait = std::chrono::seconds(10);

void Log(const Settings& settings, const std::string& line) {
  if (settings.log) {
    settings.log(line);
  }
}

// An interface or port name: no path, nothing a shell or a /proc path could read otherwise.
bool PlainName(const std::string& name, std::size_t longest) {
  if (name.empty() || name.size() > longest || name == "." || name == "..") {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.';
  });
}

std::string AcceptRaPath(const std::string& interface) {
  return "/proc/sys/net/ipv6/conf/" + interface + "/accept_ra";
}

std::string ReadAcceptRa(const std::string& interface) {
  std::ifstream file(AcceptRaPath(interface));
  std::string value;
  file >> value;
  return value;
}

bool WriteAcceptRa(const std::string& interface, const std::string& value) {
  std::ofstream file(AcceptRaPath(interface));
  file << value << "\n";
  file.close();
  return !file.fail();
}

// FNV-1a: the same in every process and every build, as the records outlive both.
std::string Digest(const std::string& text) {
  std::uint32_t hash = 2166136261U;
  for (unsigned char c : text) {
    hash = (hash ^ c) * 16777619U;
  }
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(hash));
  return hex;
}

// pppd's interface, named after the modem, within IFNAMSIZ.
std::string PppInterface(const std::string& modem) { return "ppp-" + Digest(modem); }

// What a running data path must have been made from to be kept: a bearer made anew, with
// another address, is brought up anew.
std::string Wanted(const Request& request) {
  std::string text = request.bearer.interface;
  for (const IpConfig* config : {&request.bearer.ipv4, &request.bearer.ipv6}) {
    text += "|" + std::to_string(static_cast<unsigned>(config->method)) + "|" + config->address +
            "/" + std::to_string(config->prefix) + "|" + config->gateway;
  }
  return Digest(text);
}

// "" where a static family gives an address and a prefix of its family, else why not.
std::string StaticFault(const IpConfig& config, int family) {
  const unsigned longest = family == 4 ? 32 : 128;
  if (config.method != Method::kStatic ||
      (!config.address.empty() && config.prefix > 0 && config.prefix <= longest)) {
    return "";
  }
  return "the bearer's static IPv" + std::to_string(family) + " configuration gives no address " +
         "with a prefix (\"" + config.address + "/" + std::to_string(config.prefix) + "\")";
}

bool Alive(const Record& record, Rtnetlink& rtnetlink) {
  return rtnetlink.IfIndex(record.interface) == record.ifindex &&
         (record.pid == 0 || Running(record.pid, record.pidStart));
}

// Everything the record says was set up, taken back; what is already gone is no failure.
std::string TearDown(const Record& record, Rtnetlink& rtnetlink, const Settings& settings) {
  RevertLinkDns(record.dns, record.ifindex, record.interface, settings);
  if (record.pid > 0) {
    Stop(record.pid, record.pidStart);
  }
  // Where the interface went (a modem unplugged), its addresses and routes went with it.
  if (record.ifindex == 0 || rtnetlink.Name(record.ifindex) != record.interface) {
    return "";
  }
  std::string failure;
  auto keep = [&failure](const std::string& step) {
    if (failure.empty()) {
      failure = step;
    }
  };
  for (const DefaultRoute& route : record.routes) {
    keep(rtnetlink.DeleteDefaultRoute(record.ifindex, route.family, route.gateway, kRouteMetric));
  }
  for (const std::string& address : record.addresses) {
    keep(rtnetlink.DeleteAddress(record.ifindex, address));
  }
  if (!record.acceptRa.empty()) {
    WriteAcceptRa(record.interface, record.acceptRa);
  }
  if (record.raisedLink) {
    keep(rtnetlink.SetLink(record.ifindex, 0, false));
  }
  return failure;
}

class Bringing {
 public:
  Bringing(const Request& request, const Settings& settings, Rtnetlink& rtnetlink, Record& record,
           std::string recordPath)
      : request_(request),
        settings_(settings),
        rtnetlink_(rtnetlink),
        record_(record),
        recordPath_(std::move(recordPath)) {}

  // "" where the data path is up, else why not; the record holds what was done either way.
  std::string Network() {
    const Bearer& bearer = request_.bearer;
    const int ifindex = rtnetlink_.IfIndex(bearer.interface);
    if (ifindex == 0) {
      return "the bearer's interface " + bearer.interface + " does not exist";
    }
    record_.interface = bearer.interface;
    record_.ifindex = ifindex;
    if (bearer.ipv4.method == Method::kDhcp) {
      if (std::string missing = DhcpClientMissing(settings_); !missing.empty()) {
        return missing;
      }
    }
    for (const IpConfig* config : {&bearer.ipv4, &bearer.ipv6}) {
      if (config->method == Method::kStatic) {
        if (std::string taken = Taken(config->address); !taken.empty()) {
          return taken;
        }
      }
    }
    const unsigned mtu = bearer.ipv4.mtu != 0   ? bearer.ipv4.mtu
                         : bearer.ipv6.mtu != 0 ? bearer.ipv6.mtu
                                                : request_.profile.mtu;
    record_.raisedLink = !rtnetlink_.IsUp(ifindex);
    Save();
    if (std::string failure = rtnetlink_.SetLink(ifindex, mtu, true); !failure.empty()) {
      return failure;
    }
    IpConfig ipv6 = bearer.ipv6;
    if (ipv6.method == Method::kDhcp) {
      // ModemManager's "dhcp" for IPv6: the network's router advertisements configure it.
      record_.acceptRa = ReadAcceptRa(bearer.interface);
      Save();
      if (!WriteAcceptRa(bearer.interface, "2")) {
        return "router advertisements cannot be accepted on " + bearer.interface;
      }
    } else if (std::string failure = Apply(ipv6, 6); !failure.empty()) {
      return failure;
    }
    IpConfig ipv4 = bearer.ipv4;
    if (ipv4.method == Method::kDhcp) {
      Lease lease = ObtainLease(bearer.interface, settings_.runtimeDirectory, request_.modem,
                                request_.deadline, settings_);
      record_.pid = lease.pid;
      record_.pidStart = lease.pidStart;
      Save();
      if (!lease.failure.empty()) {
        return lease.failure;
      }
      if (std::string taken = Taken(lease.config.address); !taken.empty()) {
        return taken;
      }
      if (lease.config.mtu != 0 && bearer.ipv4.mtu == 0) {
        rtnetlink_.SetLink(ifindex, lease.config.mtu, true);
      }
      ipv4 = lease.config;
    }
    if (std::string failure = Apply(ipv4, 4); !failure.empty()) {
      return failure;
    }
    Dns(ipv4, ipv6);
    return "";
  }

  std::string Ppp() {
    const std::string& port = request_.bearer.interface;
    const std::string interface = PppInterface(request_.modem);
    PppLink ppp = StartPpp(port, interface, request_, settings_);
    if (!ppp.failure.empty()) {
      return ppp.failure;
    }
    record_.interface = interface;
    record_.ifindex = rtnetlink_.IfIndex(interface);
    record_.pid = ppp.pid;
    record_.pidStart = ppp.pidStart;
    record_.ipv4 = rtnetlink_.FirstAddress(record_.ifindex, AF_INET);
    Save();
    record_.routes.push_back({4, ""});
    Save();
    if (std::string failure = rtnetlink_.AddDefaultRoute(record_.ifindex, 4, "", kRouteMetric);
        !failure.empty()) {
      return failure;
    }
    Dns(request_.bearer.ipv4, request_.bearer.ipv6);
    return "";
  }

 private:
  std::string Taken(const std::string& address) {
    const int holder = rtnetlink_.AddressHolder(address, record_.ifindex);
    if (holder == 0) {
      return "";
    }
    return "the address " + address + " is taken by the interface " + rtnetlink_.Name(holder);
  }

  // A static family: its address, and the default route through its gateway.
  std::string Apply(const IpConfig& config, int family) {
    if (config.method != Method::kStatic || config.address.empty()) {
      return "";
    }
    const std::string cidr = config.address + "/" + std::to_string(config.prefix);
    record_.addresses.push_back(cidr);
    Save();
    if (std::string failure = rtnetlink_.AddAddress(record_.ifindex, cidr); !failure.empty()) {
      return failure;
    }
    (family == 4 ? record_.ipv4 : record_.ipv6) = config.address;
    record_.routes.push_back({family, config.gateway});
    Save();
    return rtnetlink_.AddDefaultRoute(record_.ifindex, family, config.gateway, kRouteMetric);
  }

  void Dns(const IpConfig& ipv4, const IpConfig& ipv6) {
    std::vector<std::string> servers = ipv4.dns;
    servers.insert(servers.end(), ipv6.dns.begin(), ipv6.dns.end());
    record_.dns = SetLinkDns(record_.ifindex, record_.interface, servers, settings_);
    Save();
  }

  // Each step is on file before it is taken, so that whoever comes next can take it back.
  void Save() { WriteRecord(recordPath_, record_); }

  const Request& request_;
  const Settings& settings_;
  Rtnetlink& rtnetlink_;
  Record& record_;
  std::string recordPath_;
};

Link LinkOf(const Record& record, Rtnetlink& rtnetlink) {
  Link link;
  link.interface = record.interface;
  link.method = record.method;
  link.ipv4 = !record.ipv4.empty() ? record.ipv4 : rtnetlink.FirstAddress(record.ifindex, AF_INET);
  link.ipv6 = !record.ipv6.empty() ? record.ipv6 : rtnetlink.FirstAddress(record.ifindex, AF_INET6);
  return link;
}

void Forget(const std::string& directory, const std::string& modem) {
  for (const char* suffix : {".record", ".lease", ".udhcpc.pid"}) {
    unlink(ModemFile(directory, modem, suffix).c_str());
  }
}

}  // namespace

Settings Settings::FromEnvironment() {
  Settings settings;
  const char* directory = std::getenv("USBMODEM_DATA_PATH_DIR");
  settings.runtimeDirectory =
      directory != nullptr && *directory != '\0' ? directory : "/run/usbmodem-datapath";
  const char* path = std::getenv("PATH");
  settings.toolPath = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
  settings.log = [](const std::string&) {};
  return settings;
}

Outcome MayConfigureNetwork() {
  // Root without CAP_NET_ADMIN cannot configure the network either: the capability decides.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) {
    return {"the process's capabilities cannot be read"};
  }
  if ((data[CAP_NET_ADMIN / 32].effective & (1U << (CAP_NET_ADMIN % 32))) == 0) {
    return {
        "no right to configure the network: the host runs neither as root nor with "
        "CAP_NET_ADMIN"};
  }
  return {};
}

Outcome Up(const Request& request, const Settings& settings, Link* link) {
  const Bearer& bearer = request.bearer;
  const bool ppp = bearer.ipv4.method == Method::kPpp || bearer.ipv6.method == Method::kPpp;
  if (request.modem.empty()) {
    return {"no modem named"};
  }
  if (ppp) {
    // What the machine lacks for PPP says more than how the bearer names its port.
    if (std::string missing = PppMissing(settings); !missing.empty()) {
      return {missing};
    }
  }
  if (!PlainName(bearer.interface, ppp ? 64 : 15)) {
    return {"the bearer's interface \"" + bearer.interface + "\" is no interface name"};
  }
  if (bearer.ipv4.method == Method::kUnknown && bearer.ipv6.method == Method::kUnknown) {
    return {"the bearer gives no IP configuration"};
  }
  for (const auto& [config, family] : {std::pair{&bearer.ipv4, 4}, std::pair{&bearer.ipv6, 6}}) {
    if (std::string fault = StaticFault(*config, family); !fault.empty()) {
      return {fault};
    }
  }
  if (Outcome allowed = MayConfigureNetwork(); !allowed.ok()) {
    return allowed;
  }
  if (std::string failure = EnsureDirectory(settings.runtimeDirectory); !failure.empty()) {
    return {failure};
  }
  ModemLock lock(ModemFile(settings.runtimeDirectory, request.modem, ".lock"), request.deadline);
  if (!lock.held()) {
    return {"another process is bringing this modem's data path up or down"};
  }
  Rtnetlink rtnetlink;
  if (!rtnetlink.failure().empty()) {
    return {rtnetlink.failure()};
  }
  const std::string recordPath = ModemFile(settings.runtimeDirectory, request.modem, ".record");
  if (Record running; ReadRecord(recordPath, &running)) {
    if (running.complete && running.wanted == Wanted(request) && Alive(running, rtnetlink)) {
      Log(settings, "data path: " + running.interface + " is up already, kept as it is");
      if (link != nullptr) {
        *link = LinkOf(running, rtnetlink);
      }
      return {};
    }
    TearDown(running, rtnetlink, settings);
    Forget(settings.runtimeDirectory, request.modem);
  }
  Record record;
  record.bearer = bearer.interface;
  record.wanted = Wanted(request);
  record.method =
      ppp ? Method::kPpp
          : (bearer.ipv4.method != Method::kUnknown ? bearer.ipv4.method : bearer.ipv6.method);
  Bringing bringing(request, settings, rtnetlink, record, recordPath);
  if (std::string failure = ppp ? bringing.Ppp() : bringing.Network(); !failure.empty()) {
    TearDown(record, rtnetlink, settings);
    Forget(settings.runtimeDirectory, request.modem);
    return {failure};
  }
  record.complete = true;
  WriteRecord(recordPath, record);
  Log(settings, "data path: " + record.interface + " is up");
  if (link != nullptr) {
    *link = LinkOf(record, rtnetlink);
  }
  return {};
}

Outcome Down(const std::string& modem, const Settings& settings) {
  const std::string recordPath = ModemFile(settings.runtimeDirectory, modem, ".record");
  Record record;
  if (!ReadRecord(recordPath, &record)) {
    return {};
  }
  ModemLock lock(ModemFile(settings.runtimeDirectory, modem, ".lock"),
                 std::chrono::steady_clock::now() + kDownWait);
  if (!lock.held()) {
    return {"another process is bringing this modem's data path up or down"};
  }
  // What it was by the time the lock came.
  if (!ReadRecord(recordPath, &record)) {
    return {};
  }
  Rtnetlink rtnetlink;
  if (!rtnetlink.failure().empty()) {
    return {rtnetlink.failure()};
  }
  const std::string failure = TearDown(record, rtnetlink, settings);
  Forget(settings.runtimeDirectory, modem);
  if (failure.empty()) {
    Log(settings, "data path: " + record.interface + " is down");
  }
  return {failure};
}

std::optional<Link> Current(const std::string& modem, const Settings& settings) {
  Record record;
  if (!ReadRecord(ModemFile(settings.runtimeDirectory, modem, ".record"), &record)) {
    return std::nullopt;
  }
  Rtnetlink rtnetlink;
  if (!record.complete || !rtnetlink.failure().empty() || !Alive(record, rtnetlink)) {
    return std::nullopt;
  }
  return LinkOf(record, rtnetlink);
}

}  // namespace datapath
