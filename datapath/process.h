// The processes of a data path (pppd, the DHCP client, resolvconf): found on the tools' path,
// started with an argument list and environment of our making, and stopped by pid from any
// process, never one that took over a freed pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace datapath {

// The tool's full path on `toolPath` (colon-separated), or "".
std::string FindTool(const std::string& name, const std::string& toolPath);

struct Launch {
  std::vector<std::string> argv;         // argv[0] is the full path
  std::vector<std::string> environment;  // all of it: nothing of ours is inherited
  int passedFd = -1;                     // where not -1, the child's descriptor kPassedFd
  int stdinFd = -1;                      // else /dev/null
};

// The one descriptor beyond stdin, stdout and stderr that a child gets.
constexpr int kPassedFd = 3;

// A child in a session of its own, so that a host's terminal does not stop it with the host,
// with every signal's default action and none blocked; its output goes to /dev/null, and no
// other descriptor of ours reaches it. 0 where it could not start.
pid_t Start(const Launch& launch);

// Waits for the child's end until the deadline; false where it still runs.
bool WaitEnd(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status);

// When the process started, as /proc gives it; 0 where there is no such process.
unsigned long long StartTime(pid_t pid);

// Whether the process that started at `start` still runs (a zombie does not).
bool Running(pid_t pid, unsigned long long start);

// SIGTERM, and SIGKILL after a few seconds, to the process that started at `start`.
void Stop(pid_t pid, unsigned long long start);

// "exit status N", "signal N".
std::string Ending(int status);

}  // namespace datapath
