// Loads a web API module as the device's host framework does.
#pragma once

#include <string>

#include "methodtable.h"

namespace webapihost {

// dlopens the module, calls its GetAPITable and adds its rows; throws HostError when any step
// fails. The module stays loaded for the life of the process.
void LoadModule(const std::string& path, MethodTable& table);

}  // namespace webapihost
