#include "simulator.h"

#include <json/json.h>
#include <sys/stat.h>

#include <cstdio>
#include <thread>
#include <utility>

#include "simstatus.h"
#include "stateformat.h"

namespace modemsim {

void Simulator::Sleep(const std::string&, std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

Simulator::Simulator(const std::string& statePath, Wait wait) : wait_(std::move(wait)) {
  if (statePath.empty()) {
    Serve(DefaultState());
  } else {
    file_ = std::make_unique<modemservice::StateFile>(statePath);
    served_ = false;
  }
}

Simulator::InFlight::InFlight(Simulator& simulator, std::set<std::string>& set, std::string id)
    : simulator_(simulator), set_(set), id_(std::move(id)) {}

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
    std::fprintf(stderr,
                 "usbmodem simulator: state file %s: %s; no modems are served until it is "
                 "mended\n",
                 file_->Path().c_str(), reason.c_str());
  }
}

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
  if (warnedShared_ || (seen_.mode & (S_IRWXG | S_IRWXO)) == 0) {
    return;
  }
  warnedShared_ = true;
  std::fprintf(stderr,
               "usbmodem simulator: warning: other users can read the state file %s, which holds "
               "PINs and PUKs\n",
               file_->Path().c_str());
}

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

int Simulator::ListModems(std::vector<std::string>& ids) {
  std::lock_guard<std::mutex> lock(mutex_);
  Refresh();
  if (!served_ || state_.listFails) {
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
    return 0;
  }
  bool stored = false;
  const Outcome outcome = Edit(id, [&](Modem& modem) {
    std::string reason;
    stored =
        !modem.faults.setProfileRefused && ApplyProfileSettings(settings, &modem.profile, &reason);
  });
  return outcome == Outcome::kDone && stored ? 1 : 0;
}

int Simulator::Connect(const std::string& id) {
  Timing timing;
  const std::unique_ptr<Modem> modem = Snapshot(id, &timing);
  if (!modem || modem->faults.connectRefused || !modem->Registered()) {
    return 0;
  }
  if (modem->connected) {
    return 1;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connecting_.insert(id).second) {
      return 0;
    }
    texts_.Forget(id);
  }
  const InFlight inFlight(*this, connecting_, id);
  wait_(id, std::chrono::milliseconds(timing.connectMs));
  bool connected = false;
  const Outcome outcome = Edit(id, [&](Modem& current) {
    if (current.Registered() && !current.faults.connectRefused) {
      current.connected = true;
      current.ipAddress = ConnectionAddress(id);
      connected = true;
    }
  });
  return outcome == Outcome::kDone && connected ? 1 : 0;
}

int Simulator::Disconnect(const std::string& id) {
  bool disconnected = false;
  const Outcome outcome = Edit(id, [&](Modem& modem) {
    if (modem.connected && !modem.faults.disconnectRefused) {
      modem.connected = false;
      modem.ipAddress.clear();
      disconnected = true;
    }
  });
  return outcome == Outcome::kDone && disconnected ? 1 : 0;
}

int Simulator::SimOperation(const std::string& id, const std::function<int(SimCard&)>& operation) {
  Timing timing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Refresh();
    const Modem* modem = Find(id);
    if (modem == nullptr) {
      return kSimNoSuchModem;
    }
    if (modem->faults.simAlwaysBusy || !simBusy_.insert(id).second) {
      return kSimBusy;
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
      return status;
    case Outcome::kNoSuchModem:
      return kSimNoSuchModem;
    case Outcome::kNotSaved:
      return kSimNotSaved;
  }
  return kSimNotSaved;
}

int Simulator::UnlockSim(const std::string& id, const std::string& pin) {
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
