// Why a call could not be done: a kind that its answer follows, and a reason for its log line.
#pragma once

#include <string>
#include <utility>

namespace mmservice {

struct Failure {
  enum class Kind { kNone, kNotRunning, kNoSuchModem, kOther };

  Kind kind = Kind::kNone;
  std::string reason;

  bool Failed() const { return kind != Kind::kNone; }
};

inline Failure NotRunning() { return {Failure::Kind::kNotRunning, "ModemManager is not running"}; }
inline Failure NoSuchModem() {
  return {Failure::Kind::kNoSuchModem, "ModemManager has no modem of this id"};
}
inline Failure Otherwise(std::string reason) { return {Failure::Kind::kOther, std::move(reason)}; }

}  // namespace mmservice
