// The rules shared by the SIM security operations.
#pragma once

#include <string>

namespace usbmodem {

enum class SimOutcome { kSuccess, kBusy, kFailure };

// Sorts a SIM operation status of the modem service library.
SimOutcome ClassifySimStatus(int status);

// Byte for byte: no trimming, no case folding.
bool PinConfirmed(const std::string& newPin, const std::string& confirmation);

}  // namespace usbmodem
