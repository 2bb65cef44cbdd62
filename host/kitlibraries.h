// The development kit's modem service libraries, chosen by name: each a libtaluusbmodem.so.6 in
// a folder of its own, found relative to the host's own folder as the build and the install lay
// them out.
#pragma once

#include <string>

namespace webapihost {

constexpr const char* kDefaultModems = "simulator";

// The path of the named library; throws HostError for a name the kit has not, or a library that
// is not there, naming the package that installs it.
std::string ModemServicePath(const std::string& name);

}  // namespace webapihost
