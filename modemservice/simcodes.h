// The shapes of the SIM's codes that both implementations refuse before trying them, so that a
// malformed code costs no attempt.
#pragma once

#include <string>

namespace modemservice {

// 4 to 8 digits.
bool IsPinShape(const std::string& pin);
// 8 digits.
bool IsPukShape(const std::string& puk);

}  // namespace modemservice
