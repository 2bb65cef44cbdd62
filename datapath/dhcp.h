// A DHCPv4 lease from busybox's udhcpc, which stays on as the lease's keeper (renewals, and its
// release when it is stopped); the lease itself is applied by our own netlink code.
#pragma once

#include "datapath.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace datapath {

struct Lease {
  std::string failure;  // "" where a lease came
  IpConfig config;
  pid_t pid = 0;
  unsigned long long pidStart = 0;
};

// "" where the DHCP client is installed, else what to install.
std::string DhcpClientMissing(const Settings& settings);

// The files udhcpc writes (its script, its pid, the lease) are the modem's in `directory`.
Lease ObtainLease(const std::string& interface, const std::string& directory,
                  const std::string& modem, std::chrono::steady_clock::time_point deadline,
                  const Settings& settings);

// The lease of udhcpc's script's file: ip, mask (prefix length), router, dns, mtu lines.
IpConfig ParseLease(const std::string& text);

}  // namespace datapath
