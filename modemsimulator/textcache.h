// The texts handed out about each modem, kept from one change of the modem to the next: writing
// them is most of what a read of the library costs.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <unordered_map>

#include "modem.h"

namespace modemsim {

enum class TextKind { kModemData, kSimData, kProfile };

class TextCache {
 public:
  // The text as the library hands it out, garbled where a fault says so; written on first use,
  // valid until the modem is forgotten.
  const std::string& Get(TextKind kind, const Modem& modem, bool connecting);
  // Called on every change of the modem's state, connecting included.
  void Forget(const std::string& id) { texts_.erase(id); }
  void ForgetAll() { texts_.clear(); }

 private:
  std::unordered_map<std::string, std::array<std::optional<std::string>, 3>> texts_;
};

}  // namespace modemsim
