// The modem service library's functions, served by one simulator per process.
#include <cstdlib>
#include <string>

#include "simulator.h"
#include "taluwireless/usbmodem_ui.h"

namespace taluwireless {
namespace usbmodem_ui {

namespace {

modemsim::Simulator& Service() {
  // The library is linked -z nodelete: once loaded it stays, and the simulator lives until the
  // process exits.
  static modemsim::Simulator service([] {
    const char* path = std::getenv("USBMODEM_SIM_STATE");
    return std::string(path != nullptr ? path : "");
  }());
  return service;
}

}  // namespace

int GetUSBModemList(std::vector<std::string>& ids) { return Service().ListModems(ids); }

std::string GetUSBModem(const std::string& id) { return Service().ModemDataText(id); }

std::string GetSimInfo(const std::string& id) { return Service().SimDataText(id); }

std::string GetProfile(const std::string& id) { return Service().ProfileText(id); }

int SetProfile(const std::string& id, const std::string& profileText) {
  return Service().StoreProfile(id, profileText);
}

int Connect(const std::string& id) { return Service().Connect(id); }

int Disconnect(const std::string& id) { return Service().Disconnect(id); }

int UnlockSIM(const std::string& id, const std::string& pin) {
  return Service().UnlockSim(id, pin);
}

int SetPIN(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable) {
  return Service().SetPin(id, currentPin, newPin, enable);
}

int UnlockPIN(const std::string& id, const std::string& puk, const std::string& newPin) {
  return Service().UnlockWithPuk(id, puk, newPin);
}

}  // namespace usbmodem_ui
}  // namespace taluwireless
