// Declares the device's interfaces and must match them: never edit it for convenience.
// The device's modem service library (libtaluusbmodem.so.6).
#pragma once

#include <string>
#include <vector>

#define TALUWIRELESS_API __attribute__((visibility("default")))

namespace taluwireless {
namespace usbmodem_ui {

// Negative on failure; otherwise `ids` holds one modem id per modem.
TALUWIRELESS_API int GetUSBModemList(std::vector<std::string>& ids);

// JSON texts; a text that does not parse means the read failed.
TALUWIRELESS_API std::string GetUSBModem(const std::string& id);
TALUWIRELESS_API std::string GetSimInfo(const std::string& id);
TALUWIRELESS_API std::string GetProfile(const std::string& id);

// Truth values: non-zero means done.
TALUWIRELESS_API int SetProfile(const std::string& id, const std::string& profileText);
TALUWIRELESS_API int Connect(const std::string& id);
TALUWIRELESS_API int Disconnect(const std::string& id);

// SIM operation status: 0 and 1 success, 2 busy, anything else failure.
TALUWIRELESS_API int UnlockSIM(const std::string& id, const std::string& pin);
TALUWIRELESS_API int SetPIN(const std::string& id, const std::string& currentPin,
                            const std::string& newPin, bool enable);
TALUWIRELESS_API int UnlockPIN(const std::string& id, const std::string& puk,
                               const std::string& newPin);

}  // namespace usbmodem_ui
}  // namespace taluwireless
