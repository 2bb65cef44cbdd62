/*
 * Answers the modem library's calls from memory: Prepare installs a set of texts, and the getters
 * return copies looked up by modem id. The answers and the kept profile text are shared by the
 * whole process without a lock, so Prepare has to come before the calls that rely on it.
 */
#include "benchmodemservice.h"

#include <utility>

#include "taluwireless/usbmodem_ui.h"

namespace benchservice {
namespace {

Answers& Current() {
  static Answers answers;
  return answers;
}

std::string& Stored() {
  static std::string text;
  return text;
}

// An unknown id gives an empty text, which then fails to parse in the floors.
std::string TextOf(const std::unordered_map<std::string, std::string>& texts,
                   const std::string& id) {
  const auto found = texts.find(id);
  return found == texts.end() ? std::string() : found->second;
}

}  // namespace

void Prepare(Answers answers) {
  Current() = std::move(answers);
  Stored().clear();
}

const std::string& StoredProfile() { return Stored(); }

}  // namespace benchservice

namespace taluwireless {
namespace usbmodem_ui {

using benchservice::Current;

int GetUSBModemList(std::vector<std::string>& ids) {
  ids = Current().modemIds;
  return static_cast<int>(ids.size());
}

std::string GetUSBModem(const std::string& id) {
  return benchservice::TextOf(Current().modemTexts, id);
}

std::string GetSimInfo(const std::string& id) {
  return benchservice::TextOf(Current().simTexts, id);
}

std::string GetProfile(const std::string& id) {
  return benchservice::TextOf(Current().profileTexts, id);
}

int SetProfile(const std::string&, const std::string& profileText) {
  // The id is ignored: one text is held for all modems, and each kept call overwrites it.
  if (Current().keepStoredProfile) {
    benchservice::Stored() = profileText;
  }
  return 1;
}

int Connect(const std::string&) { return 1; }

int Disconnect(const std::string&) { return 1; }

// floors::UnlockPUK takes 0 as success, unlike floors::Set, which takes 0 from SetProfile as
// failure.
int UnlockSIM(const std::string&, const std::string&) { return 0; }

int SetPIN(const std::string&, const std::string&, const std::string&, bool) { return 0; }

int UnlockPIN(const std::string&, const std::string&, const std::string&) { return 0; }

}  // namespace usbmodem_ui
}  // namespace taluwireless
