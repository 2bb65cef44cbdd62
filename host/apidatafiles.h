// Files that a loaded API reads at a fixed path of its own, so that a host can say at start
// which of them is missing and which package installs it.
#pragma once

#include <string>
#include <vector>

#include "servedmethods.h"

namespace webapihost {

struct ApiDataFile {
  const char* api;
  const char* path;
  const char* package;
  const char* usedBy;
};

extern const std::vector<ApiDataFile> kApiDataFiles;

// One line for each file of `files` that an API of the table reads and this process cannot.
std::vector<std::string> MissingDataFiles(const ServedMethods& table,
                                          const std::vector<ApiDataFile>& files = kApiDataFiles);

}  // namespace webapihost
