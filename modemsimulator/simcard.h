// A SIM card's PIN and PUK rules, without time or storage: what a real card does with each code.
#pragma once

#include <string>
#include <utility>

#include "answerwords.h"
#include "simstatus.h"

namespace modemsim {

using namespace modemservice::simstatus;

using modemservice::SimLock;

struct SimSecurity {
  static constexpr int kPinAttempts = 3;
  static constexpr int kPukAttempts = 10;

  std::string pin;
  std::string puk;
  bool pinProtected = true;
  SimLock lock = SimLock::kReady;
  int pinAttemptsLeft = kPinAttempts;
  int pukAttemptsLeft = kPukAttempts;
};

// Why `security` is not a state a card can be in, or empty when it is.
std::string SecurityProblem(const SimSecurity& security);

class SimCard {
 public:
  explicit SimCard(SimSecurity security) : security_(std::move(security)) {}

  // Each returns a SimStatus.
  int Unlock(const std::string& pin);
  int SetPin(const std::string& currentPin, const std::string& newPin, bool protect);
  int UnlockWithPuk(const std::string& puk, const std::string& newPin);

  const SimSecurity& Security() const { return security_; }

 private:
  // Counts a wrong PIN against the card; after the last attempt it wants its PUK.
  bool VerifyPin(const std::string& pin);

  SimSecurity security_;
};

}  // namespace modemsim
