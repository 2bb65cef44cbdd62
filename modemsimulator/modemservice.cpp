// Until the simulator lands: a modem service with no modem plugged in.
#include "taluwireless/usbmodem_ui.h"

namespace taluwireless {
namespace usbmodem_ui {

namespace {
constexpr int kFailed = -1;
}

int GetUSBModemList(std::vector<std::string>& ids) {
  ids.clear();
  return 0;
}

std::string GetUSBModem(const std::string&) { return std::string(); }
std::string GetSimInfo(const std::string&) { return std::string(); }
std::string GetProfile(const std::string&) { return std::string(); }
int SetProfile(const std::string&, const std::string&) { return 0; }
int Connect(const std::string&) { return 0; }
int Disconnect(const std::string&) { return 0; }
int UnlockSIM(const std::string&, const std::string&) { return kFailed; }
int SetPIN(const std::string&, const std::string&, const std::string&, bool) { return kFailed; }
int UnlockPIN(const std::string&, const std::string&, const std::string&) { return kFailed; }

}  // namespace usbmodem_ui
}  // namespace taluwireless
