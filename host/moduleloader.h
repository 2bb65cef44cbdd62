// Loads a web API module as the device's host framework does.
#pragma once

#include <string>

#include "servedmethods.h"

namespace webapihost {

// dlopens the module, calls its GetAPITable and adds its rows; throws HostError when any step
// fails. The module stays loaded for the life of the process.
void LoadModule(const std::string& path, ServedMethods& table);

// dlopens a library into the process's global scope, where the modules loaded after it find
// it under its soname; throws HostError when it cannot be loaded. It stays loaded.
void LoadLibraryForModules(const std::string& path);

}  // namespace webapihost
