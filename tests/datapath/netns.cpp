#include "netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace datapathtest {
namespace {

bool Enter(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool entered = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return entered;
}

}  // namespace

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  std::array<char, 512> chunk{};
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
    output += chunk.data();
  }
  pclose(pipe);
  return output;
}

std::string Network::Make() {
  if (unshare(CLONE_NEWNET) != 0) {
    return std::string("no network namespace of the test's own (root needed): ") +
           std::strerror(errno);
  }
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    return "no pipe";
  }
  far_ = fork();
  if (far_ == 0) {
    // The far namespace lives as long as this child.
    char done = unshare(CLONE_NEWNET) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &done, 1);
    for (;;) {
      pause();
    }
  }
  close(ready[1]);
  char done = 'n';
  (void)!read(ready[0], &done, 1);
  close(ready[0]);
  if (far_ < 0 || done != 'y') {
    return "no second network namespace";
  }
  const std::string far = std::to_string(far_);
  if (Shell("ip link set lo up && ip link add " + std::string(kInterface) +
            " type veth peer name far0 netns " + far) != 0 ||
      Far("ip link set lo up && ip link set far0 up && ip addr add 10.77.0.1/24 dev far0 && "
          "ip addr add 192.0.2.1/32 dev lo && "
          "ip -6 addr add 2001:db8:77::1/64 dev far0 nodad && "
          "ip -6 addr add 2001:db8:ff::1/128 dev lo") != 0) {
    return "the veth pair and its far side could not be made (iproute2, veth)";
  }
  // The listener is made in the far namespace and stays there when this thread comes back.
  const std::string near = "/proc/self/ns/net";
  const int nearFd = open(near.c_str(), O_RDONLY | O_CLOEXEC);
  if (nearFd < 0 || !Enter("/proc/" + far + "/ns/net")) {
    return "the far namespace cannot be entered";
  }
  listener_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int both = 0;
  setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &both, sizeof both);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  socklen_t length = sizeof any;
  const bool listening = bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
                         listen(listener_, 16) == 0 &&
                         getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &length) == 0;
  port_ = ntohs(any.sin6_port);
  const bool back = setns(nearFd, CLONE_NEWNET) == 0;
  close(nearFd);
  if (!listening || !back) {
    return "no listener on the far side";
  }
  return "";
}

Network::~Network() {
  for (pid_t pid : {dhcpServer_, far_}) {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (listener_ >= 0) {
    close(listener_);
  }
}

int Network::Far(const std::string& command) const {
  return Shell("nsenter --net=/proc/" + std::to_string(far_) + "/ns/net sh -c '" + command + "'");
}

bool Network::ServeDhcp(const std::string& directory) {
  const std::string config = directory + "/udhcpd.conf";
  std::ofstream(config) << "start 10.77.0.50\nend 10.77.0.50\ninterface far0\n"
                        << "lease_file " << directory << "/udhcpd.leases\n"
                        << "pidfile " << directory << "/udhcpd.pid\n"
                        << "option subnet 255.255.255.0\noption router 10.77.0.1\n"
                        << "option dns 10.77.0.1\noption lease 600\n";
  std::ofstream leases(directory + "/udhcpd.leases");
  const std::string netns = "--net=/proc/" + std::to_string(far_) + "/ns/net";
  dhcpServer_ = fork();
  if (dhcpServer_ == 0) {
    execlp("nsenter", "nsenter", netns.c_str(), "busybox", "udhcpd", "-f", config.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  return dhcpServer_ > 0;
}

bool Network::Reaches(const std::string& address) const {
  sockaddr_storage peer{};
  socklen_t length = 0;
  auto* ipv4 = reinterpret_cast<sockaddr_in*>(&peer);
  auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&peer);
  if (inet_pton(AF_INET, address.c_str(), &ipv4->sin_addr) == 1) {
    ipv4->sin_family = AF_INET;
    ipv4->sin_port = htons(port_);
    length = sizeof *ipv4;
  } else if (inet_pton(AF_INET6, address.c_str(), &ipv6->sin6_addr) == 1) {
    ipv6->sin6_family = AF_INET6;
    ipv6->sin6_port = htons(port_);
    length = sizeof *ipv6;
  } else {
    return false;
  }
  const int fd = socket(peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  bool reached = connect(fd, reinterpret_cast<sockaddr*>(&peer), length) == 0;
  if (!reached && errno == EINPROGRESS) {
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    reached = poll(&wait, 1, 3000) == 1 &&
              getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  close(fd);
  return reached;
}

}  // namespace datapathtest
