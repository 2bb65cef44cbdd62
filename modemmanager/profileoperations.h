// The profile functions of the library's modems (GetProfile, SetProfile), over the process's one
// profile store (profilestore.h, the file).
#pragma once

#include <string>

#include "profilestore.h"

namespace mmservice {

ProfileStore& Profiles();

// The stored profile of a modem that is there, with its password; empty where there is none.
std::string ProfileText(const std::string& id);
// Stores `profileText`'s settings for a modem that is there: 1 when done, 0 with its line.
int StoreProfile(const std::string& id, const std::string& profileText);

}  // namespace mmservice
