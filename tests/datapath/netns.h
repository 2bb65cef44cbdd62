// The network the data path's tests reach: the test's own network namespace (the modem's side)
// and a second one beyond a veth pair (the network's side), which holds the gateway, a host
// beyond it, a TCP listener and, where asked, a DHCP server. Nothing of the machine's network.
#pragma once

#include <sys/types.h>

#include <string>

namespace datapathtest {

class Network {
 public:
  // The near end of the veth pair, the bearer's interface.
  static constexpr const char* kInterface = "wwan0";
  static constexpr const char* kGateway4 = "10.77.0.1";
  static constexpr const char* kBeyond4 = "192.0.2.1";  // reached only by the default route
  static constexpr const char* kGateway6 = "2001:db8:77::1";
  static constexpr const char* kBeyond6 = "2001:db8:ff::1";

  // "" where both namespaces and the pair are made, else why not (the test is skipped).
  std::string Make();
  ~Network();

  // Runs a shell command in the far namespace; its exit status.
  int Far(const std::string& command) const;
  // A DHCP server (busybox udhcpd) on the far end, leasing 10.77.0.50.
  bool ServeDhcp(const std::string& directory);
  // Whether a TCP connection from here reaches the far side's listener at `address`.
  bool Reaches(const std::string& address) const;

 private:
  pid_t far_ = 0;
  pid_t dhcpServer_ = 0;
  int listener_ = -1;
  unsigned short port_ = 0;
};

// A shell command's exit status and its output.
int Shell(const std::string& command);
std::string ShellOutput(const std::string& command);

}  // namespace datapathtest
