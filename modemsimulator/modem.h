// One simulated modem: its hardware, the network it hears, its SIM, profile and connection. How
// the state file and the texts hold each member is in modemfields.cpp.
#pragma once

#include <json/value.h>

#include <string>

#include "answerwords.h"
#include "faults.h"
#include "profile.h"
#include "simcard.h"

namespace modemsim {

struct Network {
  // Whether a network of the SIM's operator is in reach: the modem registers once the SIM is ready.
  bool available = true;
  // Whether it connects only with an APN, as ModemManager's 3GPP connection wants one.
  bool apnRequired = false;
  std::string operatorName;
  std::string mcc;
  std::string mnc;
  std::string accessTechnology;
  int signalQuality = 0;
};

struct SimIdentity {
  std::string iccid;
  std::string imsi;
  std::string operatorName;
};

struct Modem {
  std::string id;
  std::string manufacturer;
  std::string model;
  std::string firmware;
  std::string imei;
  Network network;
  SimIdentity simIdentity;
  SimSecurity sim;
  modemservice::Profile profile;
  bool connected = false;
  std::string ipAddress;
  Faults faults;

  bool operator==(const Modem& other) const;

  bool Registered() const { return sim.lock == SimLock::kReady && network.available; }
};

// Locked, searching, registered, connecting or connected.
modemservice::ModemState StateOf(const Modem& modem, bool connecting);

// What the library hands out; the profile's password appears only in the profile itself.
Json::Value ModemData(const Modem& modem, bool connecting);
Json::Value SimData(const Modem& modem);

// The address the network gives this modem's data connection.
std::string ConnectionAddress(const std::string& id);

}  // namespace modemsim
