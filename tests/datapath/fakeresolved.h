// systemd-resolved's SetLinkDNS and RevertLink on a private bus of the test's own, which keeps
// what it was asked.
#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace datapathtest {

class FakeResolved {
 public:
  // "" where the bus runs and the name is owned; the bus's address is then `Address()`.
  std::string Start();
  ~FakeResolved();

  const std::string& Address() const { return address_; }
  // "SetLinkDNS IFINDEX ADDRESS..." and "RevertLink IFINDEX", as they came.
  std::vector<std::string> Calls();
  void Record(const std::string& call);

 private:
  pid_t daemon_ = 0;
  std::string address_;
  GDBusConnection* bus_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace datapathtest
