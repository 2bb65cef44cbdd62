// A scriptable modem service library for tests: answers from a script, every call recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace fakes {

struct ModemServiceCall {
  std::string function;
  std::vector<std::string> args;  // a bool argument as "true" or "false"

  bool operator==(const ModemServiceCall& other) const {
    return function == other.function && args == other.args;
  }
};

struct FakeModemServiceError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the fake answers. Texts of ids not in a map are empty.
struct ModemServiceScript {
  int listStatus = 0;
  std::vector<std::string> modemIds;
  std::map<std::string, std::string> modemTexts;
  std::map<std::string, std::string> simTexts;
  std::map<std::string, std::string> profileTexts;
  int setProfileResult = 1;
  int connectResult = 1;
  int disconnectResult = 1;
  int unlockSimStatus = 0;
  int setPinStatus = 0;
  int unlockPinStatus = 0;
  // The named function throws FakeModemServiceError instead of answering.
  std::string throwIn;
  // So does the call of this number, counted from 1 since the script was set; 0 for none.
  int throwAtCall = 0;
  // Off for load, whose millions of calls would only fill memory.
  bool recordCalls = true;
  // A profile that SetProfile accepts becomes the one that GetProfile hands out.
  bool keepStoredProfiles = false;
  // The first GetProfile waits up to this long for a second one to start, so that two profile
  // updates overlap unless something keeps them apart.
  std::chrono::milliseconds firstProfileReaderWaits{0};
};

class FakeModemService {
 public:
  // The one instance that the library functions consult.
  static FakeModemService& Instance();

  // Replaces the script and forgets the calls.
  void Reset(ModemServiceScript script = ModemServiceScript());
  std::vector<ModemServiceCall> Calls() const;
  std::vector<std::string> CallNames() const;

  // Records the call, throws where the script says so, and hands out the script.
  const ModemServiceScript& Enter(const char* function, std::vector<std::string> args);

  std::string ReadProfile(const std::string& id);
  int StoreProfile(const std::string& id, const std::string& profileText);

 private:
  mutable std::mutex mutex_;
  std::condition_variable profileReaderStarted_;
  ModemServiceScript script_;
  // The profiles as stored, apart from the script, which calls only read.
  std::map<std::string, std::string> profiles_;
  int profileReaders_ = 0;
  std::vector<ModemServiceCall> calls_;
  int entered_ = 0;
};

}  // namespace fakes
