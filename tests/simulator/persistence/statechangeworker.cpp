// Makes state-changing calls through the module against the simulator's state file
// (USBMODEM_SIM_STATE), and reports each call the moment it is acknowledged, until it is killed.
// Arguments: the first call's number, how many calls, and the state they start from as
// "APN0 APN1 CONNECTED PROTECTED" (0 or 1).
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hostframework/hostcall.h"
#include "methodcalls.h"
#include "statechanges.h"

namespace {

// One write, so that a line is either whole in the pipe or not there at all.
void Report(const char* word, long index) {
  const std::string line = std::string(word) + " " + std::to_string(index) + "\n";
  if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    std::_Exit(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    return 2;
  }
  const long first = std::atol(argv[1]);
  const long count = std::atol(argv[2]);
  ChangedState state;
  state.usb0Apn = argv[3];
  state.usb1Apn = argv[4];
  state.usb0Connected = std::strcmp(argv[5], "1") == 0;
  state.usb0PinProtected = std::strcmp(argv[6], "1") == 0;
  for (long index = first; index < first + count; ++index) {
    const StateChange change = ChangeNumber(index, state);
    hostframework::Request request(change.params);
    hostframework::Response response;
    MethodCallNamed(change.method).function(&request, &response);
    if (response.answers() != 1 ||
        response.outcome() != hostframework::Response::Outcome::kSuccess) {
      Report("refused", index);
      return 1;
    }
    Report("acknowledged", index);
    state = After(index, state);
  }
  return 0;
}
