#include "servicenotify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace webapihost {

void NotifyServiceManager(const std::string& state) {
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (path == nullptr || (path[0] != '/' && path[0] != '@')) {
    return;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t length = std::strlen(path);
  if (length >= sizeof address.sun_path) {
    return;
  }
  std::memcpy(address.sun_path, path, length);
  // "@" names a socket of the abstract namespace, whose name starts with a zero byte.
  if (path[0] == '@') {
    address.sun_path[0] = '\0';
  }
  const int socketFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) {
    return;
  }
  // A manager that does not listen changes nothing of the host's serving.
  (void)sendto(socketFd, state.data(), state.size(), MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
  close(socketFd);
}

std::string StatusOf(const std::string& text) {
  std::string status = "STATUS=" + text;
  for (char& c : status) {
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) {
      c = ' ';
    }
  }
  return status;
}

}  // namespace webapihost
