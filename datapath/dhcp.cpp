#include "dhcp.h"

#include "process.h"
#include "record.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace datapath {
namespace {

// udhcpc hands each lease to a script in its environment's variables; ours writes them to the
// file that DATA_PATH_LEASE names, whole or not at all.
constexpr const char* kLeaseScript =
    "#!/bin/sh\n"
    "case \"$1\" in bound|renew) ;; *) exit 0 ;; esac\n"
    "umask 077\n"
    "printf 'ip %s\\nmask %s\\nrouter %s\\ndns %s\\nmtu %s\\n' \"$ip\" \"$mask\" \"$router\" "
    "\"$dns\" \"$mtu\" >\"$DATA_PATH_LEASE.new\" && mv \"$DATA_PATH_LEASE.new\" "
    "\"$DATA_PATH_LEASE\"\n";

// udhcpc's tries: 4 discovers a second apart, then it gives up.
constexpr const char* kDiscoverTries = "4";
constexpr const char* kDiscoverSeconds = "1";

bool WriteScript(const std::string& path) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
  if (fd < 0) {
    return false;
  }
  const std::string text = kLeaseScript;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written && rename(temporary.c_str(), path.c_str()) == 0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

IpConfig ParseLease(const std::string& text) {
  IpConfig config;
  config.method = Method::kStatic;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "ip") {
      words >> config.address;
    } else if (key == "mask") {
      words >> config.prefix;
    } else if (key == "router") {
      words >> config.gateway;  // the first of them
    } else if (key == "dns") {
      std::string server;
      while (words >> server && config.dns.size() < 3) {
        config.dns.push_back(server);
      }
    } else if (key == "mtu") {
      words >> config.mtu;
    }
  }
  return config;
}

std::string DhcpClientMissing(const Settings& settings) {
  if (!FindTool("busybox", settings.toolPath).empty()) {
    return "";
  }
  return "the DHCP client, busybox's udhcpc, is not installed (Debian package busybox)";
}

Lease ObtainLease(const std::string& interface, const std::string& directory,
                  const std::string& modem, std::chrono::steady_clock::time_point deadline,
                  const Settings& settings) {
  Lease lease;
  const std::string busybox = FindTool("busybox", settings.toolPath);
  if (busybox.empty()) {
    lease.failure = DhcpClientMissing(settings);
    return lease;
  }
  const std::string script = directory + "/udhcpc-lease.sh";
  const std::string leaseFile = ModemFile(directory, modem, ".lease");
  const std::string pidFile = ModemFile(directory, modem, ".udhcpc.pid");
  unlink(leaseFile.c_str());
  unlink(pidFile.c_str());
  if (!WriteScript(script)) {
    lease.failure = "the DHCP client's script cannot be written in " + directory;
    return lease;
  }
  Launch launch;
  // -n: ends without a lease after its tries; without -f it stays on, in the background, once it
  // has one; -R releases the lease when it is stopped.
  launch.argv = {busybox, "udhcpc", "-i", interface,      "-s", script,
                 "-p",    pidFile,  "-t", kDiscoverTries, "-T", kDiscoverSeconds,
                 "-n",    "-R",     "-S", "-O",           "mtu"};
  launch.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "DATA_PATH_LEASE=" + leaseFile};
  const pid_t pid = Start(launch);
  if (pid == 0) {
    lease.failure = "the DHCP client could not start";
    return lease;
  }
  int status = 0;
  if (!WaitEnd(pid, deadline, &status)) {
    kill(pid, SIGKILL);
    WaitEnd(pid, std::chrono::steady_clock::now() + std::chrono::seconds(1), &status);
    lease.failure = "no DHCP lease on " + interface + " by the connection's deadline";
    return lease;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    lease.failure = "no DHCP lease on " + interface + " after " + kDiscoverTries +
                    " discovers (udhcpc: " + Ending(status) + ")";
    return lease;
  }
  // The client in the background writes its own pid over the first one's, just after the first
  // one ended.
  const auto written = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    lease.pid = 0;
    std::istringstream(ReadFile(pidFile)) >> lease.pid;
    lease.pidStart = lease.pid != pid ? StartTime(lease.pid) : 0;
    if (lease.pidStart != 0 || std::chrono::steady_clock::now() >= written) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (lease.pidStart == 0) {
    lease.pid = 0;
    lease.failure = "the DHCP client on " + interface + " did not stay on with its lease";
    return lease;
  }
  lease.config = ParseLease(ReadFile(leaseFile));
  if (lease.config.address.empty() || lease.config.prefix == 0 || lease.config.prefix > 32) {
    Stop(lease.pid, lease.pidStart);
    lease.pid = 0;
    lease.failure = "the DHCP lease on " + interface + " gives no address";
  }
  return lease;
}

}  // namespace datapath
