// The modem service library's functions on ModemManager, through the process's one client.
#include "taluwireless/usbmodem_ui.h"

#include "connection.h"
#include "modemreads.h"
#include "profileoperations.h"
#include "simoperations.h"

namespace taluwireless {
namespace usbmodem_ui {

int GetUSBModemList(std::vector<std::string>& ids) { return mmservice::ListModems(ids); }

std::string GetUSBModem(const std::string& id) { return mmservice::ModemData(id); }

std::string GetSimInfo(const std::string& id) { return mmservice::SimData(id); }

std::string GetProfile(const std::string& id) { return mmservice::ProfileText(id); }

int SetProfile(const std::string& id, const std::string& profileText) {
  return mmservice::StoreProfile(id, profileText);
}

int Connect(const std::string& id) { return mmservice::Connect(id); }

int Disconnect(const std::string& id) { return mmservice::Disconnect(id); }

int UnlockSIM(const std::string& id, const std::string& pin) {
  return mmservice::UnlockSim(id, pin);
}

int SetPIN(const std::string& id, const std::string& currentPin, const std::string& newPin,
           bool enable) {
  return mmservice::SetPin(id, currentPin, newPin, enable);
}

int UnlockPIN(const std::string& id, const std::string& puk, const std::string& newPin) {
  return mmservice::UnlockWithPuk(id, puk, newPin);
}

}  // namespace usbmodem_ui
}  // namespace taluwireless
