// What a data path set up, kept per modem in the runtime folder so that any process can take it
// down, and the lock that keeps two processes from working on one modem's data path at once.
#pragma once

#include "datapath.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace datapath {

struct DefaultRoute {
  int family = 4;
  std::string gateway;  // "" for a route straight out of the interface
};

struct Record {
  std::string bearer;     // the bearer's interface, or for ppp its port
  std::string wanted;     // a digest of the bearer's configuration that this is the path of
  bool complete = false;  // on file once the data path is all up
  std::string interface;
  int ifindex = 0;
  Method method = Method::kUnknown;
  bool raisedLink = false;
  std::vector<std::string> addresses;  // ADDRESS/PREFIX
  std::vector<DefaultRoute> routes;
  std::string dns;       // how the link's DNS was set: "resolved", "resolvconf", or ""
  std::string acceptRa;  // the interface's accept_ra before it was raised, or ""
  pid_t pid = 0;         // pppd or the DHCP client
  unsigned long long pidStart = 0;
  std::string ipv4;
  std::string ipv6;
};

// The modem's file of that suffix in the folder; ids are escaped to plain file names.
std::string ModemFile(const std::string& directory, const std::string& modem,
                      const std::string& suffix);

bool ReadRecord(const std::string& path, Record* record);
// Replaces the file at once, readable by its owner alone.
bool WriteRecord(const std::string& path, const Record& record);

// flock on the modem's lock file, tried until the deadline.
class ModemLock {
 public:
  ModemLock(const std::string& path, std::chrono::steady_clock::time_point deadline);
  ~ModemLock();
  ModemLock(const ModemLock&) = delete;
  ModemLock& operator=(const ModemLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Creates the runtime folder (owner only) where it is missing; "" where it is there, ours and
// writable by no one else, as the DHCP client runs a script of ours from it.
std::string EnsureDirectory(const std::string& directory);

}  // namespace datapath
