// The host's state told to a service manager over the socket of NOTIFY_SOCKET.
#include "servicenotify.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tempdir.h"

namespace {

using webapihost::NotifyServiceManager;
using webapihost::StatusOf;

// A datagram socket bound where NOTIFY_SOCKET names it, as a service manager's; unset at the end.
class ManagerSocket {
 public:
  explicit ManagerSocket(const std::string& name) : fd_(socket(AF_UNIX, SOCK_DGRAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.data(), name.size());
    if (name[0] == '@') {
      address.sun_path[0] = '\0';
    }
    EXPECT_EQ(bind(fd_, reinterpret_cast<const sockaddr*>(&address),
                   static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())),
              0);
    setenv("NOTIFY_SOCKET", name.c_str(), 1);
  }
  ~ManagerSocket() {
    unsetenv("NOTIFY_SOCKET");
    close(fd_);
  }
  ManagerSocket(const ManagerSocket&) = delete;
  ManagerSocket& operator=(const ManagerSocket&) = delete;

  // The datagram sent, or "" where none is there.
  std::string Received() const {
    char buffer[512];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  int fd_;
};

TEST(ServiceNotify, SendsTheStateToThePathOrAbstractNameOfNotifySocket) {
  TempDir folder;
  for (const std::string& name :
       {folder.File("notify"), "@webapi-host-test-" + std::to_string(getpid())}) {
    const ManagerSocket manager(name);
    NotifyServiceManager("READY=1\nSTATUS=listening");
    EXPECT_EQ(manager.Received(), "READY=1\nSTATUS=listening") << name;
  }
}

TEST(ServiceNotify, SendsNothingWithoutAManager) {
  unsetenv("NOTIFY_SOCKET");
  NotifyServiceManager("READY=1");
  TempDir folder;
  const ManagerSocket manager(folder.File("notify"));
  setenv("NOTIFY_SOCKET", "relative/notify", 1);
  NotifyServiceManager("READY=1");
  EXPECT_EQ(manager.Received(), "");
}

TEST(ServiceNotify, StatusTextMakesNoAssignmentOfItsOwn) {
  EXPECT_EQ(StatusOf("/etc/a.conf:3: --timeout wants a number"),
            "STATUS=/etc/a.conf:3: --timeout wants a number");
  EXPECT_EQ(StatusOf("a\nREADY=1\r\tb\x7f"), "STATUS=a READY=1  b ");
}

}  // namespace
