// ModemManager's D-Bus error names, as the SIM operations answer them.
#pragma once

#include <string>

#include "simstatus.h"

namespace mmservice {

using namespace modemservice::simstatus;

// The status of a SIM operation that ModemManager refused with the D-Bus error `name`;
// `wrongCode` is the status of a wrong PIN or PUK, whichever the operation was given.
SimStatus SimStatusOfError(const std::string& name, SimStatus wrongCode);

}  // namespace mmservice
