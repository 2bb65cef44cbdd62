// The state-changing calls that the kill test makes, numbered, and what each leaves in the state.
#pragma once

#include <json/value.h>

#include <string>

// The part of the simulator's state that the calls change.
struct ChangedState {
  std::string usb0Apn;
  std::string usb1Apn;
  bool usb0Connected = false;
  bool usb0PinProtected = true;

  bool operator==(const ChangedState& other) const {
    return usb0Apn == other.usb0Apn && usb1Apn == other.usb1Apn &&
           usb0Connected == other.usb0Connected && usb0PinProtected == other.usb0PinProtected;
  }
};

struct StateChange {
  const char* method;
  Json::Value params;
};

// Call number `index` made on `state`: each one changes it.
StateChange ChangeNumber(long index, const ChangedState& state);

// `state` once call number `index` has been carried out on it.
ChangedState After(long index, ChangedState state);
