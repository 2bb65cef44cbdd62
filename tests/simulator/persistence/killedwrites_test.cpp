// 1000 state-changing calls through the module against the simulator's state file, the process
// that makes them killed at random moments: after every kill the file parses, and it holds every
// change that a call acknowledged, with at most the call that was under way on top.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "statechanges.h"
#include "stateformat.h"
#include "tempdir.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it to programs

namespace {

constexpr long kCalls = 1000;
constexpr int kMaxRuns = 5000;
constexpr unsigned kSeed = 20261222;

std::string Describe(const ChangedState& state) {
  return "usb0 apn " + state.usb0Apn + ", usb1 apn " + state.usb1Apn +
         (state.usb0Connected ? ", connected" : ", not connected") +
         (state.usb0PinProtected ? ", PIN on" : ", PIN off");
}

// The state file as it is now: false unless it is strict JSON and a state the simulator serves.
bool Reload(const std::string& path, ChangedState* changed) {
  const std::string text = ReadFile(path);
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::istringstream stream(text);
  Json::Value document;
  std::string errors;
  if (!Json::parseFromStream(builder, stream, &document, &errors)) {
    ADD_FAILURE() << "the state file is no JSON: " << errors << "\n" << text;
    return false;
  }
  modemsim::SimulatorState state;
  std::string reason;
  if (!modemsim::ParseState(text, &state, &reason)) {
    ADD_FAILURE() << "the simulator cannot serve the state file: " << reason;
    return false;
  }
  const modemsim::Modem* usb0 = state.Find("usb0");
  const modemsim::Modem* usb1 = state.Find("usb1");
  if (usb0 == nullptr || usb1 == nullptr) {
    ADD_FAILURE() << "a modem is gone from the state file";
    return false;
  }
  changed->usb0Apn = usb0->profile.apn;
  changed->usb1Apn = usb1->profile.apn;
  changed->usb0Connected = usb0->connected;
  changed->usb0PinProtected = usb0->sim.pinProtected;
  return true;
}

// The example modems with operations that take no time, so that kills fall among writes.
void StageExampleModems(const std::string& path) {
  Json::Value state;
  Json::CharReaderBuilder builder;
  std::istringstream stream(ReadFile(EXAMPLE_STATE_FILE));
  std::string errors;
  ASSERT_TRUE(Json::parseFromStream(builder, stream, &state, &errors)) << errors;
  state["timing"]["sim_operation_ms"] = 0;
  state["timing"]["connect_ms"] = 0;
  ReplaceFile(path, state.toStyledString());
}

struct Worker {
  pid_t pid = -1;
  int output = -1;
};

Worker Start(const std::string& statePath, long first, long count, const ChangedState& state) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string(*variable).rfind("USBMODEM_SIM_STATE=", 0) != 0) {
      environment.emplace_back(*variable);
    }
  }
  environment.push_back("USBMODEM_SIM_STATE=" + statePath);
  const std::vector<std::string> arguments = {WORKER_PATH,
                                              std::to_string(first),
                                              std::to_string(count),
                                              state.usb0Apn,
                                              state.usb1Apn,
                                              state.usb0Connected ? "1" : "0",
                                              state.usb0PinProtected ? "1" : "0"};
  auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> result;
    result.reserve(texts.size() + 1);
    for (std::string& text : texts) {
      result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
  };
  std::vector<std::string> argumentTexts = arguments;
  std::vector<char*> argv = pointers(argumentTexts);
  std::vector<char*> envp = pointers(environment);
  Worker worker;
  const int spawned =
      posix_spawn(&worker.pid, WORKER_PATH, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << WORKER_PATH;
    ::close(pipeEnds[0]);
    return {};
  }
  worker.output = pipeEnds[0];
  return worker;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return text;
}

TEST(KilledWritesTest, EveryAcknowledgedChangeSurvivesAKillAtAnyMoment) {
  TempDir directory;
  const std::string path = directory.File("modems.json");
  StageExampleModems(path);
  ChangedState model;
  ASSERT_TRUE(Reload(path, &model));

  std::mt19937 random(kSeed);
  std::chrono::microseconds longestDelay(20000);
  long next = 0;
  int runs = 0;
  int kills = 0;
  int landedUnacknowledged = 0;
  for (; next < kCalls && runs < kMaxRuns; ++runs) {
    SCOPED_TRACE("run " + std::to_string(runs) + " from call " + std::to_string(next));
    const Worker worker = Start(path, next, kCalls - next, model);
    ASSERT_GE(worker.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<long>(0, longestDelay.count())(random)));
    ::kill(worker.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(worker.pid, &status, 0), worker.pid);
    kills += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << "the worker failed on its own: " << status;

    ChangedState expected = model;
    long index = next;
    std::istringstream lines(ReadToEnd(worker.output));
    std::string word;
    long reported = 0;
    while (lines >> word >> reported) {
      ASSERT_EQ(word, "acknowledged") << "call " << reported;
      ASSERT_EQ(reported, index) << "calls reported out of order";
      expected = After(index++, expected);
    }
    ChangedState stored;
    ASSERT_TRUE(Reload(path, &stored));
    if (stored == expected) {
      longestDelay = index > next ? std::chrono::microseconds(20000) : longestDelay * 2;
    } else {
      // The call under way when the kill came may have been saved without its answer.
      const ChangedState withCallUnderWay = After(index, expected);
      ASSERT_EQ(Describe(stored), Describe(withCallUnderWay))
          << "acknowledged through call " << index - 1 << ": " << Describe(expected);
      ++landedUnacknowledged;
      ++index;
    }
    model = stored;
    next = index;
  }
  EXPECT_EQ(next, kCalls) << "runs: " << runs;
  std::cout << kCalls << " calls in " << runs << " runs, " << kills << " killed, "
            << landedUnacknowledged << " saved but killed before their answer\n";
}

}  // namespace
