// pppd on the bearer's data port, with the profile's login; the password reaches it through a
// pipe (pppd's passwordfd.so plugin), never its command line, environment or a file.
#pragma once

#include "datapath.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace datapath {

// pppd's arguments after its path, for the port's device (/dev/ttyUSB2), the interface it
// makes, and the descriptor the password is read from (-1: no password).
std::vector<std::string> PppdArguments(const std::string& device, const std::string& interface,
                                       const Profile& profile, int passwordFd, bool ipv6);

struct PppLink {
  std::string failure;  // "" where the link came up
  pid_t pid = 0;
  unsigned long long pidStart = 0;
};

// What this machine lacks for PPP (pppd, the kernel's /dev/ppp), or "".
std::string PppMissing(const Settings& settings);

// Starts pppd making `interface`, where PppMissing found nothing missing, and waits until it
// holds an IPv4 address or the deadline.
PppLink StartPpp(const std::string& port, const std::string& interface, const Request& request,
                 const Settings& settings);

}  // namespace datapath
