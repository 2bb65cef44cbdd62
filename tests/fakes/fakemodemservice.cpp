/*
 * Implements the modem service functions on top of one shared, scripted instance. Each function
 * first passes through Enter, which records the call and may throw, and then answers from the
 * script. Profiles take a second step, because stores can change them: they live in a map of their
 * own, seeded from the script by Reset. One mutex guards the instance's state, but the script
 * reference that Enter hands out is read after the lock is gone, so Reset must not run while calls
 * are under way.
 */
#include "fakemodemservice.h"

#include <utility>

#include "taluwireless/usbmodem_ui.h"

namespace fakes {

FakeModemService& FakeModemService::Instance() {
  static FakeModemService instance;
  return instance;
}

void FakeModemService::Reset(ModemServiceScript script) {
  std::lock_guard<std::mutex> lock(mutex_);
  script_ = std::move(script);
  // Copied from script_, since the parameter has just been moved from.
  profiles_ = script_.profileTexts;
  profileReaders_ = 0;
  calls_.clear();
  entered_ = 0;
}

std::vector<ModemServiceCall> FakeModemService::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeModemService::CallNames() const {
  std::vector<std::string> names;
  // Calls() takes the lock and returns a copy; locking here as well would deadlock, as the mutex
  // is not recursive.
  for (const ModemServiceCall& call : Calls()) {
    names.push_back(call.function);
  }
  return names;
}

const ModemServiceScript& FakeModemService::Enter(const char* function,
                                                  std::vector<std::string> args) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (script_.recordCalls) {
    calls_.push_back({function, std::move(args)});
  }
  // The counter is raised before the comparison, so the first call is number 1 and a throwAtCall
  // of 0 never matches. A call that throws by name is not counted.
  if (script_.throwIn == function || ++entered_ == script_.throwAtCall) {
    throw FakeModemServiceError(function);
  }
  // The script is only replaced between test steps, never while a call runs.
  return script_;
}

// The first reader since Reset waits before it looks up the profile, and the wait releases the
// mutex so that a second reader can get in. If one comes, both return the same text; if none does,
// the first goes on after the time limit. Later readers never wait.
std::string FakeModemService::ReadProfile(const std::string& id) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (++profileReaders_ == 1) {
    profileReaderStarted_.wait_for(lock, script_.firstProfileReaderWaits,
                                   [this] { return profileReaders_ > 1; });
  } else {
    profileReaderStarted_.notify_all();
  }
  const auto found = profiles_.find(id);
  return found == profiles_.end() ? std::string() : found->second;
}

int FakeModemService::StoreProfile(const std::string& id, const std::string& profileText) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A result of 0 means the profile was refused, so the stored text stays as it was.
  if (script_.setProfileResult != 0 && script_.keepStoredProfiles) {
    profiles_[id] = profileText;
  }
  return script_.setProfileResult;
}

}  // namespace fakes

namespace {

fakes::FakeModemService& Service() { return fakes::FakeModemService::Instance(); }

std::string TextOf(const std::map<std::string, std::string>& texts, const std::string& id) {
  const auto found = texts.find(id);
  return found == texts.end() ? std::string() : found->second;
}

}  // namespace

namespace taluwireless {
namespace usbmodem_ui {

int GetUSBModemList(std::vector<std::string>& ids) {
  const auto& script = Service().Enter("GetUSBModemList", {});
  // Appends to what the caller's list already holds, and fills it even when the scripted status
  // reports a failure.
  ids.insert(ids.end(), script.modemIds.begin(), script.modemIds.end());
  return script.listStatus;
}

std::string GetUSBModem(const std::string& id) {
  return TextOf(Service().Enter("GetUSBModem", {id}).modemTexts, id);
}

std::string GetSimInfo(const std::string& id) {
  return TextOf(Service().Enter("GetSimInfo", {id}).simTexts, id);
}

std::string GetProfile(const std::string& id) {
  // Called for its recording and throwing alone; the text comes from the stored profiles, not from
  // the script.
  Service().Enter("GetProfile", {id});
  return Service().ReadProfile(id);
}

int SetProfile(const std::string& id, const std::string& profileText) {
  Service().Enter("SetProfile", {id, profileText});
  return Service().StoreProfile(id, profileText);
}

int Connect(const std::string& id) { return Service().Enter("Connect", {id}).connectResult; }

int Disconnect(const std::string& id) {
  return Service().Enter("Disconnect", {id}).disconnectResult;
}

int UnlockSIM(const std::string& id, const std::string& pin) {
  return Service().Enter("UnlockSIM", {id, pin}).unlockSimStatus;
}

int SetPIN(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable) {
  return Service()
      .Enter("SetPIN", {id, currentPin, newPin, enable ? "true" : "false"})
      .setPinStatus;
}

int UnlockPIN(const std::string& id, const std::string& puk, const std::string& newPin) {
  return Service().Enter("UnlockPIN", {id, puk, newPin}).unlockPinStatus;
}

}  // namespace usbmodem_ui
}  // namespace taluwireless
