#include "configfile.h"

#include <string_view>

#include "hosterror.h"
#include "openfile.h"
#include "trimspaces.h"

namespace webapihost {

std::vector<ConfigLine> ReadConfigFile(const std::string& path) {
  const OpenFile file(open(path.c_str(), kReadFlags));
  if (!IsRegularFile(file)) {
    throw HostError("cannot read the configuration file " + path);
  }
  const std::optional<std::string> content = ReadToEnd(file);
  if (!content) {
    throw HostError("cannot read the configuration file " + path);
  }
  std::vector<ConfigLine> lines;
  std::string_view rest = *content;
  for (unsigned number = 1; !rest.empty(); ++number) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    line = TrimSpaces(line);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::size_t space = line.find_first_of(" \t");
    ConfigLine parsed{number, std::string(line.substr(0, space)), std::nullopt};
    if (space != std::string_view::npos) {
      parsed.value = std::string(TrimSpaces(line.substr(space)));
    }
    lines.push_back(std::move(parsed));
  }
  return lines;
}

}  // namespace webapihost
