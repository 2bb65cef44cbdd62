// The library's own line for each failure, after the module's: the function, the modem and why.
#pragma once

#include <string>
#include <vector>

namespace mmservice {

// Logs that `function` failed for the modem `id` (none where empty) because of `reason`, with
// every one of `secrets` (PINs, PUKs, a password) that the reason may quote masked.
void LogFailure(const char* function, const std::string& id, const std::string& reason,
                const std::vector<std::string>& secrets = {});

}  // namespace mmservice
