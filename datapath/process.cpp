#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace datapath {
namespace {

std::vector<char*> Pointers(const std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (const std::string& word : words) {
    pointers.push_back(const_cast<char*>(word.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

struct Stat {
  char state = 0;
  unsigned long long start = 0;  // 0: no such process
};

// The process's state letter and start time, fields 3 and 22 of /proc/PID/stat.
Stat ReadStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (pid <= 0 || !std::getline(file, text)) {
    return {};
  }
  // The name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) {
    return {};
  }
  std::istringstream fields(text.substr(close + 1));
  Stat stat;
  std::string skipped;
  fields >> stat.state;
  for (int field = 4; field < 22; ++field) {
    fields >> skipped;
  }
  fields >> stat.start;
  return fields.fail() ? Stat{} : stat;
}

}  // namespace

std::string FindTool(const std::string& name, const std::string& toolPath) {
  std::istringstream folders(toolPath);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) {
      continue;
    }
    std::string path = folder;
    path += "/";
    path += name;
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(path.c_str(), X_OK) == 0) {
      return path;
    }
  }
  return "";
}

pid_t Start(const Launch& launch) {
  std::vector<char*> argv = Pointers(launch.argv);
  std::vector<char*> environment = Pointers(launch.environment);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    return 0;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, launch.stdinFd >= 0 ? launch.stdinFd : null, 0);
  posix_spawn_file_actions_adddup2(&actions, null, 1);
  posix_spawn_file_actions_adddup2(&actions, null, 2);
  if (launch.passedFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, launch.passedFd, kPassedFd);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, launch.passedFd >= 0 ? kPassedFd + 1 : 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data()) != 0) {
    pid = 0;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(null);
  return pid;
}

bool WaitEnd(pid_t pid, std::chrono::steady_clock::time_point deadline, int* status) {
  for (;;) {
    const pid_t ended = waitpid(pid, status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

unsigned long long StartTime(pid_t pid) { return ReadStat(pid).start; }

bool Running(pid_t pid, unsigned long long start) {
  // Where it is our own child that ended, this reaps it; another's is left to its parent.
  int status = 0;
  waitpid(pid, &status, WNOHANG);
  const Stat stat = ReadStat(pid);
  return stat.start != 0 && stat.start == start && stat.state != 'Z' && stat.state != 'X';
}

void Stop(pid_t pid, unsigned long long start) {
  if (!Running(pid, start)) {
    return;
  }
  kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Running(pid, start)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Ending(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status));
  }
  return "status " + std::to_string(status);
}

}  // namespace datapath
