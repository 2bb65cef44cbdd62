// The reads of the library's modems, from the client's caches: the list, a modem's data and its
// SIM's, in the simulator's shape where the meaning is the same.
#pragma once

#include <string>
#include <vector>

namespace mmservice {

// The number of modems, -1 with its line when ModemManager cannot be asked.
int ListModems(std::vector<std::string>& ids);
// Empty, with its line, where there is none.
std::string ModemData(const std::string& id);
std::string SimData(const std::string& id);

}  // namespace mmservice
