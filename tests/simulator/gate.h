// Holds the slow part of the first operation on one modem until the test lets it go, so that a
// test can act while that operation is under way without relying on timing.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "simulator.h"

class Gate {
 public:
  explicit Gate(std::string heldId) : heldId_(std::move(heldId)) {}

  modemsim::Simulator::Wait Wait();
  void AwaitHeld();
  void Release();

 private:
  std::string heldId_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool used_ = false;
  bool released_ = false;
};
