// The lines of a configuration file: one option a line, its name without "--" and its value.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace webapihost {

struct ConfigLine {
  unsigned number;  // from 1, as an editor counts
  std::string name;
  std::optional<std::string> value;  // none for a line of the name alone
};

// The lines that set something, without blank lines and "#" comments. Throws HostError when the
// file cannot be read or is not a regular file.
std::vector<ConfigLine> ReadConfigFile(const std::string& path);

}  // namespace webapihost
