#include "ppp.h"

#include "netlink.h"
#include "process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace datapath {
namespace {

// What each authentication leaves pppd free to agree on.
std::vector<std::string> Refusals(Auth auth) {
  switch (auth) {
    case Auth::kPap:
      return {"refuse-chap", "refuse-mschap", "refuse-mschap-v2", "refuse-eap"};
    case Auth::kChap:
      return {"refuse-pap", "refuse-eap"};
    case Auth::kNone:
      break;
  }
  return {};
}

}  // namespace

std::vector<std::string> PppdArguments(const std::string& device, const std::string& interface,
                                       const Profile& profile, int passwordFd, bool ipv6) {
  // Our own routes and DNS, so none of pppd's; its log goes to syslog, the password hidden.
  std::vector<std::string> arguments = {device,
                                        "nodetach",
                                        "noauth",
                                        "nodefaultroute",
                                        "noipdefault",
                                        "hide-password",
                                        "ifname",
                                        interface,
                                        "lcp-echo-interval",
                                        "10",
                                        "lcp-echo-failure",
                                        "3",
                                        "novj",
                                        "noccp",
                                        ipv6 ? "+ipv6" : "noipv6"};
  if (!profile.username.empty()) {
    arguments.insert(arguments.end(), {"user", profile.username});
  }
  if (passwordFd >= 0) {
    arguments.insert(arguments.end(),
                     {"plugin", "passwordfd.so", "passwordfd", std::to_string(passwordFd)});
  }
  for (std::string& refusal : Refusals(profile.auth)) {
    arguments.push_back(std::move(refusal));
  }
  return arguments;
}

std::string PppMissing(const Settings& settings) {
  if (FindTool("pppd", settings.toolPath).empty()) {
    return "pppd is not installed (Debian package ppp)";
  }
  struct stat status {};
  if (stat(settings.pppDevice.c_str(), &status) != 0) {
    return "the kernel has no PPP (" + settings.pppDevice + " is missing)";
  }
  return "";
}

PppLink StartPpp(const std::string& port, const std::string& interface, const Request& request,
                 const Settings& settings) {
  PppLink link;
  const std::string pppd = FindTool("pppd", settings.toolPath);
  struct stat status {};
  const std::string device = "/dev/" + port;
  if (stat(device.c_str(), &status) != 0 || !S_ISCHR(status.st_mode)) {
    link.failure = "the bearer's data port " + device + " is no serial device";
    return link;
  }
  int passwordPipe[2] = {-1, -1};
  const bool withPassword = !request.profile.password.empty();
  if (withPassword) {
    // A pipe holds far more than any password, so the write never waits for pppd.
    if (pipe2(passwordPipe, O_CLOEXEC) != 0 ||
        write(passwordPipe[1], request.profile.password.data(), request.profile.password.size()) !=
            static_cast<ssize_t>(request.profile.password.size())) {
      link.failure = "the password cannot be handed to pppd";
      close(passwordPipe[0]);
      close(passwordPipe[1]);
      return link;
    }
    close(passwordPipe[1]);
  }
  Launch launch;
  launch.argv = {pppd};
  for (std::string& argument :
       PppdArguments(device, interface, request.profile, withPassword ? kPassedFd : -1,
                     request.bearer.ipv6.method == Method::kPpp)) {
    launch.argv.push_back(std::move(argument));
  }
  launch.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  launch.passedFd = passwordPipe[0];
  link.pid = Start(launch);
  if (withPassword) {
    close(passwordPipe[0]);
  }
  if (link.pid == 0) {
    link.failure = "pppd could not start";
    return link;
  }
  link.pidStart = StartTime(link.pid);
  Rtnetlink rtnetlink;
  for (;;) {
    int ended = 0;
    if (WaitEnd(link.pid, std::chrono::steady_clock::now(), &ended)) {
      link.failure = "pppd on " + device + " ended (" + Ending(ended) +
                     ") before its link came up; its lines are in the system log";
      link.pid = 0;
      return link;
    }
    const int ifindex = rtnetlink.IfIndex(interface);
    if (ifindex != 0 && !rtnetlink.FirstAddress(ifindex, AF_INET).empty()) {
      return link;
    }
    if (std::chrono::steady_clock::now() >= request.deadline) {
      Stop(link.pid, link.pidStart);
      link.failure = "pppd on " + device + " brought no link up by the connection's deadline";
      link.pid = 0;
      return link;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace datapath
