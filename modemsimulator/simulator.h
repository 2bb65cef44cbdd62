// The simulated modem service: safe to call from many threads, and from several processes that
// share one state file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "simcard.h"
#include "simulatorstate.h"
#include "statefile.h"
#include "textcache.h"

namespace modemsim {

class Simulator {
 public:
  // How an operation spends the time that it takes on a real modem.
  using Wait = std::function<void(const std::string& id, std::chrono::milliseconds duration)>;

  static void Sleep(const std::string& id, std::chrono::milliseconds duration);

  // With an empty path the default modems are served and nothing is persisted; otherwise the
  // modems are those of the state file, and every change is written back before it is reported.
  explicit Simulator(const std::string& statePath, Wait wait = Sleep);

  // Negative on failure.
  int ListModems(std::vector<std::string>& ids);
  // JSON texts; empty for an unknown modem.
  std::string ModemDataText(const std::string& id);
  std::string SimDataText(const std::string& id);
  std::string ProfileText(const std::string& id);
  // Truth values.
  int StoreProfile(const std::string& id, const std::string& profileText);
  int Connect(const std::string& id);
  int Disconnect(const std::string& id);
  // SIM operation statuses (simstatus.h).
  int UnlockSim(const std::string& id, const std::string& pin);
  int SetPin(const std::string& id, const std::string& currentPin, const std::string& newPin,
             bool protect);
  int UnlockWithPuk(const std::string& id, const std::string& puk, const std::string& newPin);

 private:
  enum class Outcome { kDone, kNoSuchModem, kNotSaved };

  // Marks a modem as busy with a slow operation until it goes out of scope.
  class InFlight {
   public:
    InFlight(Simulator& simulator, std::set<std::string>& set, std::string id);
    ~InFlight();
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

   private:
    Simulator& simulator_;
    std::set<std::string>& set_;
    std::string id_;
  };

  // Picks up a changed state file. Needs mutex_.
  void Refresh();
  // Serves `state` from now on. Needs mutex_.
  void Serve(SimulatorState state);
  // Where modem `id` is in state_.modems. Needs mutex_.
  std::optional<size_t> Position(const std::string& id) const;
  const Modem* Find(const std::string& id) const;
  // Says once that other users can read the state file. Needs mutex_.
  void WarnIfShared();
  // Modem `id` as the newest state has it, or nothing.
  std::unique_ptr<Modem> Snapshot(const std::string& id, Timing* timing);
  // Text `kind` of modem `id`; empty for an unknown modem.
  std::string Text(TextKind kind, const std::string& id);
  // Runs `edit` on modem `id` of the newest state and keeps the result only once it is saved.
  Outcome Edit(const std::string& id, const std::function<void(Modem&)>& edit);
  int SimOperation(const std::string& id, const std::function<int(SimCard&)>& operation);
  // Says why a change was not made: `refusal`, or what the outcome tells.
  static void SayWhyNot(Outcome outcome, bool done, const std::string& refusal);

  std::mutex mutex_;
  SimulatorState state_;
  // Of state_.modems, so that a read of one modem does not search them all.
  std::unordered_map<std::string, size_t> positions_;
  std::unique_ptr<modemservice::StateFile> file_;
  // The version of the state file last read: state_ holds its modems when it was served.
  modemservice::FileVersion seen_;
  bool examined_ = false;
  bool served_ = true;
  // Why the state file last read serves no modems, said with each list call that fails so.
  std::string unserved_;
  bool warnedShared_ = false;
  std::set<std::string> simBusy_;
  std::set<std::string> connecting_;
  // Of state_ and connecting_, forgotten wherever they change.
  TextCache texts_;
  Wait wait_;
};

}  // namespace modemsim
