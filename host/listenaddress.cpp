#include "listenaddress.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "hosterror.h"

namespace webapihost {
namespace {

struct SplitAddress {
  std::string host;
  std::string port;
};

SplitAddress Split(const std::string& text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) {
    throw UsageError("listen address " + text + " is not HOST:PORT");
  }
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.back() != ']' || host.size() < 3) {
      throw UsageError("listen address " + text + " is not HOST:PORT");
    }
    host = host.substr(1, host.size() - 2);
  }
  std::string port = text.substr(colon + 1);
  const bool portIsNumber = !port.empty() && port.size() <= 5 &&
                            port.find_first_not_of("0123456789") == std::string::npos &&
                            std::stoul(port) <= 65535;
  if (!portIsNumber) {
    throw UsageError("listen address " + text + " has no port number from 0 to 65535");
  }
  return SplitAddress{host, port};
}

std::string Describe(const sockaddr_storage& address, socklen_t length) {
  char host[NI_MAXHOST] = "?";
  char port[NI_MAXSERV] = "?";
  // The numeric flags give the address and port as numbers, without looking up a name for either.
  getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, port,
              sizeof port, NI_NUMERICHOST | NI_NUMERICSERV);
  const bool isIpv6 = address.ss_family == AF_INET6;
  return (isIpv6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

// Takes the reason from errno, which must still be that of the failed call.
[[noreturn]] void ThrowSystemError(const std::string& what) {
  throw HostError(what + ": " + std::strerror(errno));
}

}  // namespace

ListenAddress ResolveListenAddress(const std::string& text) {
  const SplitAddress split = Split(text);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(split.host.c_str(), split.port.c_str(), &hints, &found);
  if (status != 0) {
    throw HostError("cannot resolve listen address " + text + ": " + gai_strerror(status));
  }
  // Frees the whole list on return; the address is copied out of it before that.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
  ListenAddress address{};
  // Only the first result is used, so a name with several addresses is listened on at one of them.
  std::memcpy(&address.address, found->ai_addr, found->ai_addrlen);
  address.length = found->ai_addrlen;
  return address;
}

bool IsLoopback(const ListenAddress& address) {
  if (address.address.ss_family == AF_INET) {
    const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address.address);
    return (ntohl(ipv4.sin_addr.s_addr) >> 24) == 127;
  }
  if (address.address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address.address);
    return IN6_IS_ADDR_LOOPBACK(&ipv6.sin6_addr);
  }
  return false;
}

int OpenListener(const ListenAddress& address) {
  const int fd = socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ThrowSystemError("cannot open a socket");
  }
  const int on = 1;
  // Has to be set before bind: it lets a restarted host take the port while old connections are
  // still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    // Saved because close can overwrite errno.
    const int error = errno;
    close(fd);
    errno = error;
    ThrowSystemError("cannot listen on " + Describe(address.address, address.length));
  }
  // From here on the caller owns the descriptor; it is closed above only on failure.
  return fd;
}

std::string DescribeListener(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ThrowSystemError("cannot read the listening address");
  }
  return Describe(address, length);
}

}  // namespace webapihost
