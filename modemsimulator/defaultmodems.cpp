/*
 * Builds the simulator's starting state in code: one modem with a usable SIM and one that waits
 * for its PIN, so both paths can be tried at once. Members not set here keep the defaults of their
 * structs, which means a network in reach, no connection and no faults.
 */
#include "simulatorstate.h"

namespace modemsim {

namespace {

// A ready SIM of Telekom Deutschland, on LTE.
Modem ReadyModem() {
  Modem modem;
  modem.id = "usb0";
  modem.manufacturer = "Quectel";
  modem.model = "EC25-E";
  modem.firmware = "EC25EFAR06A06M4G";
  modem.imei = "866758040123453";
  modem.network.operatorName = "Telekom.de";
  modem.network.mcc = "262";
  modem.network.mnc = "01";
  modem.network.accessTechnology = "lte";
  modem.network.signalQuality = 72;
  modem.simIdentity.iccid = "8949017012345678904";
  // The IMSI starts with the network's mcc and mnc, here 262 and 01, so these members have to
  // change together.
  modem.simIdentity.imsi = "262011234567890";
  modem.simIdentity.operatorName = "Telekom";
  modem.sim.pin = "1234";
  modem.sim.puk = "12345678";
  modem.profile.apn = "internet.telekom";
  return modem;
}

// A SIM of Vodafone UK that waits for its PIN.
Modem LockedModem() {
  Modem modem;
  modem.id = "usb1";
  modem.manufacturer = "Sierra Wireless";
  modem.model = "EM7455";
  modem.firmware = "SWI9X30C_02.33.03.00";
  modem.imei = "359072063456780";
  modem.network.operatorName = "Vodafone UK";
  modem.network.mcc = "234";
  modem.network.mnc = "15";
  modem.network.accessTechnology = "umts";
  modem.network.signalQuality = 54;
  modem.simIdentity.iccid = "8944150123456789014";
  modem.simIdentity.imsi = "234150123456789";
  modem.simIdentity.operatorName = "Vodafone";
  modem.sim.pin = "0000";
  modem.sim.puk = "87654321";
  // The lock outweighs the network in reach: ModemState gives "locked" and Registered() is false
  // until it becomes kReady.
  modem.sim.lock = SimLock::kPinRequired;
  modem.profile.apn = "internet";
  modem.profile.ipType = "ipv4";
  return modem;
}

}  // namespace

// Each call builds a new state, so changes to one result don't reach the next.
SimulatorState DefaultState() {
  SimulatorState state;
  state.modems = {ReadyModem(), LockedModem()};
  return state;
}

}  // namespace modemsim
