// The DNS servers of one link: systemd-resolved where it runs, else resolvconf where it is
// installed, else none (said once in the log). /etc/resolv.conf is never written.
#pragma once

#include "datapath.h"

#include <string>
#include <vector>

namespace datapath {

// How the servers were set: "resolved", "resolvconf", or "" where they were not.
std::string SetLinkDns(int ifindex, const std::string& interface,
                       const std::vector<std::string>& servers, const Settings& settings);

// Takes back what SetLinkDns did, by the way it answered.
void RevertLinkDns(const std::string& way, int ifindex, const std::string& interface,
                   const Settings& settings);

}  // namespace datapath
