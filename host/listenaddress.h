// Where the host listens, and whether that is reachable from this machine only.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace webapihost {

struct ListenAddress {
  sockaddr_storage address;
  socklen_t length;
};

// Resolves "HOST:PORT" ("127.0.0.1:8080", "[::1]:0", "localhost:8080"); throws HostError.
ListenAddress ResolveListenAddress(const std::string& text);

bool IsLoopback(const ListenAddress& address);

// A bound, listening, non-blocking socket; throws HostError.
int OpenListener(const ListenAddress& address);

// "HOST:PORT" of a listening socket, with an IPv6 address in brackets.
std::string DescribeListener(int socket);

}  // namespace webapihost
