#include "simulator.h"

#include <json/json.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdio>
#include <limits>
#include <thread>
#include <utility>

#include "loggedid.h"
#include "simstatus.h"
#include "stateformat.h"

namespace modemsim {

namespace {

// Why a call fails, for the log of the request that made it: never a PIN, a PUK or a password.
void SayWhy(const char* reason) { syslog(LOG_INFO, "usbmodem simulator: %s", reason); }

constexpr const char* kNoSuchModem = "no modem of that id";

struct StatusReason {
  int status;
  const char* reason;
};

constexpr StatusReason kStatusReasons[] = {
    {kSimBusy, "the SIM is busy with another operation"},
    {kSimWrongPin, "wrong PIN"},
    {kSimWrongPuk, "wrong PUK"},
    {kSimMalformedCode, "a PIN is 4 to 8 digits, a PUK 8 digits"},
    {kSimNotAllowedNow, "the SIM's state does not allow this now"},
    {kSimBlocked, "the SIM is blocked for good"},
    {kSimNoSuchModem, kNoSuchModem},
    {kSimNotSaved, "the state file could not be written"},
};

// Why a modem cannot connect now, or null.
const char* ConnectRefusal(const Modem& modem) {
  if (modem.faults.connectRefused) {
    return "connecting is refused (fault connect_refused)";
  }
  if (modem.sim.lock != SimLock::kReady) {
    return "the SIM is not ready: it waits for its PIN or PUK, or is blocked";
  }
  if (!modem.network.available) {
    return "the modem is not registered on a network";
  }
  if (modem.network.apnRequired && modem.profile.apn.empty()) {
    return "the network needs an APN, and the profile sets none";
  }
  return nullptr;
}

int Said(int status) {
  for (const StatusReason& reason : kStatusReasons) {
    if (reason.status == status) {
      SayWhy(reason.reason);
    }
  }
  return status;
}

}  // namespace

void Simulator::Sleep(const std::string&, std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

Simulator::Simulator(const std::string& statePath, Wait wait) : wait_(std::move(wait)) {
  if (statePath.empty()) {
    Serve(DefaultState());
  } else {
    // It holds PINs, PUKs, ICCIDs and IMSIs: one that another user could have planted or may
    // change is not served.
    file_ = std::make_unique<modemservice::StateFile>(
        statePath, std::numeric_limits<std::size_t>::max(), modemservice::Trust::kOwnFilesOnly);
    served_ = false;
  }
}

Simulator::InFlight::InFlight(Simulator& simulator, std::set<std::string>& set, std::string id)
    : simulator_(simulator), set_(set), id_(std::move(id)) {}

// Runs on every way out of the operation, after its Edit. It takes mutex_ itself, so the thread
// must not hold it at that point. The texts go as well, because the modem's data depends on
// whether it is connecting.
Simulator::InFlight::~InFlight() {
  std::lock_guard<std::mutex> lock(simulator_.mutex_);
  set_.erase(id_);
  simulator_.texts_.Forget(id_);
}

void Simulator::Refresh() {
  if (!file_ || (examined_ && file_->Version() == seen_)) {
    return;
  }
  std::string text;
  std::string reason;
  SimulatorState state;
  examined_ = true;
  const bool read = file_->Read(&text, &seen_, &reason);
  if (read) {
    WarnIfShared();
  }
  served_ = read && ParseState(text, &state, &reason);
  Serve(std::move(state));
  texts_.ForgetAll();
  if (!served_) {
    // Escaped and bounded as ids are: the reason may quote the file's ids.
    unserved_ = "state file " + usbmodem::LoggedId(file_->Path()) + ": " +
                usbmodem::LoggedId(reason) + "; no modems are served until it is mended";
    std::fprintf(stderr, "usbmodem simulator: %s\n", unserved_.c_str());
  }
}

// Replaces the whole state and rebuilds the index from id to position, so pointers from Find and
// positions from Position must not be kept across it. Of two modems with the same id, emplace
// keeps the first.
void Simulator::Serve(SimulatorState state) {
  state_ = std::move(state);
  positions_.clear();
  for (size_t i = 0; i < state_.modems.size(); ++i) {
    positions_.emplace(state_.modems[i].id, i);
  }
}

std::optional<size_t> Simulator::Position(const std::string& id) const {
  const auto found = positions_.find(id);
  return found == positions_.end() ? std::nullopt : std::optional<size_t>(found->second);
}

const Modem* Simulator::Find(const std::string& id) const {
  const std::optional<size_t> position = Position(id);
  return position ? &state_.modems[*position] : nullptr;
}

void Simulator::WarnIfShared() {
  // Any permission bit for group or others is enough: mode 0640 leaves 040 after the mask, 0600
  // leaves 0.
  if (warnedShared_ || (seen_.mode & (S_IRWXG | S_IRWXO)) == 0) {
    return;
  }
  warnedShared_ = true;
  std::fprintf(stderr,
               "usbmodem simulator: warning: other users can read the state file %s, which holds "
               "PINs and PUKs\n",
               file_->Path().c_str());
}

// Returns a copy, so the caller can go on without mutex_. `timing` is filled only when the modem
// is found.
std::unique_ptr<Modem> Simulator::Snapshot(const std::string& id, Timing* timing) {
  std::lock_guard<std::mutex> lock(mutex_);
  Refresh();
  const Modem* modem = Find(id);
  if (modem == nullptr) {
    return nullptr;
  }
  *timing = state_.timing;
  return std::make_unique<Modem>(*modem);
}

std::string Simulator::Text(TextKind kind, const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  Refresh();
  const Modem* modem = Find(id);
  if (modem == nullptr) {
    SayWhy(kNoSuchModem);
    return std::string();
  }
  return texts_.Get(kind, *modem, connecting_.count(id) != 0);
}

Simulator::Outcome Simulator::Edit(const std::string& id, const std::function<void(Modem&)>& edit) {
  if (!file_) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::optional<size_t> position = Position(id);
    if (!position) {
      return Outcome::kNoSuchModem;
    }
    edit(state_.modems[*position]);
    texts_.Forget(id);
    return Outcome::kDone;
  }
  // Taken before mutex_, so that reads go on while a change waits for its turn.
  std::string reason;
  const modemservice::StateFile::Lock fileLock(*file_, &reason);
  if (!fileLock.Held()) {
    std::fprintf(stderr, "usbmodem simulator: state file %s: %s\n", file_->Path().c_str(),
                 reason.c_str());
    return Outcome::kNotSaved;
  }
  SimulatorState changed;
  modemservice::FileVersion base;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    const std::optional<size_t> position = Position(id);
    if (!position) {
      return Outcome::kNoSuchModem;
    }
    Modem modem = state_.modems[*position];
    edit(modem);
    if (modem == state_.modems[*position]) {
      return Outcome::kDone;
    }
    changed = state_;
    changed.modems[*position] = std::move(modem);
    base = seen_;
  }
  // Written without mutex_, so that reads need not wait for the disk.
  modemservice::FileVersion written;
  if (!file_->Write(StateText(changed), &written, &reason)) {
    std::fprintf(stderr, "usbmodem simulator: state file %s: %s\n", file_->Path().c_str(),
                 reason.c_str());
    return Outcome::kNotSaved;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Unless a read picked up this file, or a newer one, in the meantime.
  if (seen_ == base) {
    Serve(std::move(changed));
    seen_ = written;
    texts_.Forget(id);
  }
  return Outcome::kDone;
}

void Simulator::SayWhyNot(Outcome outcome, bool done, const std::string& refusal) {
  switch (outcome) {
    case Outcome::kNoSuchModem:
      SayWhy(kNoSuchModem);
      return;
    case Outcome::kNotSaved:
      Said(kSimNotSaved);
      return;
    case Outcome::kDone:
      break;
  }
  if (!done) {
    SayWhy(refusal.c_str());
  }
}

int Simulator::ListModems(std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mutex_);
  Refresh();
  if (!served_ || state_.listFails) {
    SayWhy(served_ ? "the list of modems fails (fault list_fails)" : unserved_.c_str());
    return -1;
  }
  ids.clear();
  for (const Modem& modem : state_.modems) {
    ids.push_back(modem.id);
  }
  return static_cast<int>(ids.size());
}

std::string Simulator::ModemDataText(const std::string& id) {
  return Text(TextKind::kModemData, id);
}

std::string Simulator::SimDataText(const std::string& id) { return Text(TextKind::kSimData, id); }

std::string Simulator::ProfileText(const std::string& id) { return Text(TextKind::kProfile, id); }

int Simulator::StoreProfile(const std::string& id, const std::string& profileText) {
  Json::Value settings;
  if (!modemservice::ParseProfileText(profileText, &settings)) {
    SayWhy("the profile is not a JSON object");
    return 0;
  }
  bool stored = false;
  std::string reason;
  const Outcome outcome = Edit(id, [&](Modem& modem) {
    if (modem.faults.setProfileRefused) {
      reason = "the profile is refused (fault set_profile_refused)";
      return;
    }
    stored = ApplyProfileSettings(settings, &modem.profile, &reason);
  });
  SayWhyNot(outcome, stored, "the profile is refused: " + reason);
  return outcome == Outcome::kDone && stored ? 1 : 0;
}

int Simulator::Connect(const std::string& id) {
  Timing timing;
  const std::unique_ptr<Modem> modem = Snapshot(id, &timing);
  if (!modem) {
    SayWhy(kNoSuchModem);
    return 0;
  }
  if (const char* refusal = ConnectRefusal(*modem)) {
    SayWhy(refusal);
    return 0;
  }
  if (modem->connected) {
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connecting_.insert(id).second) {
      SayWhy("the modem is connecting already");
      return 0;
    }
    texts_.Forget(id);
  }
  const InFlight inFlight(*this, connecting_, id);
  wait_(id, std::chrono::milliseconds(timing.connectMs));
  bool connected = false;
  const char* refusal = nullptr;
  const Outcome outcome = Edit(id, [&](Modem& current) {
    refusal = ConnectRefusal(current);
    if (refusal == nullptr) {
      current.connected = true;
      current.ipAddress = ConnectionAddress(id);
      connected = true;
    }
  });
  SayWhyNot(outcome, connected, refusal == nullptr ? "" : refusal);
  return outcome == Outcome::kDone && connected ? 1 : 0;
}

int Simulator::Disconnect(const std::string& id) {
  bool disconnected = false;
  const char* refusal = nullptr;
  const Outcome outcome = Edit(id, [&](Modem& modem) {
    if (!modem.connected) {
      refusal = "the modem is not connected";
    } else if (modem.faults.disconnectRefused) {
      refusal = "disconnecting is refused (fault disconnect_refused)";
    } else {
      modem.connected = false;
      modem.ipAddress.clear();
      disconnected = true;
    }
  });
  SayWhyNot(outcome, disconnected, refusal == nullptr ? "" : refusal);
  return outcome == Outcome::kDone && disconnected ? 1 : 0;
}

int Simulator::SimOperation(const std::string& id, const std::function<int(SimCard&)>& operation) {
  Timing timing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    const Modem* modem = Find(id);
    if (modem == nullptr) {
      return Said(kSimNoSuchModem);
    }
    if (modem->faults.simAlwaysBusy || !simBusy_.insert(id).second) {
      return Said(kSimBusy);
    }
    timing = state_.timing;
  }
  const InFlight inFlight(*this, simBusy_, id);
  wait_(id, std::chrono::milliseconds(timing.simOperationMs));
  int status = kSimNoSuchModem;
  const Outcome outcome = Edit(id, [&](Modem& modem) {
    SimCard card(modem.sim);
    status = operation(card);
    modem.sim = card.Security();
    // A SIM that locks itself drops the data connection with it.
    if (modem.sim.lock != SimLock::kReady) {
      modem.connected = false;
      modem.ipAddress.clear();
    }
  });
  switch (outcome) {
    case Outcome::kDone:
      return Said(status);
    case Outcome::kNoSuchModem:
      return Said(kSimNoSuchModem);
    case Outcome::kNotSaved:
      return Said(kSimNotSaved);
  }
  return Said(kSimNotSaved);
}

int Simulator::UnlockSim(const std::string& id, const std::string& pin) {
  // Capturing by reference works because SimOperation runs the lambda before it returns.
  return SimOperation(id, [&pin](SimCard& card) { return card.Unlock(pin); });
}

int Simulator::SetPin(const std::string& id, const std::string& currentPin,
                      const std::string& newPin, bool protect) {
  return SimOperation(id, [&](SimCard& card) { return card.SetPin(currentPin, newPin, protect); });
}

int Simulator::UnlockWithPuk(const std::string& id, const std::string& puk,
                             const std::string& newPin) {
  return SimOperation(id, [&](SimCard& card) { return card.UnlockWithPuk(puk, newPin); });
}

}  // namespace modemsim
