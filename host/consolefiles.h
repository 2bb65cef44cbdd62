// The console's files: a folder served read-only, names checked so no request leaves it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webapihost {

struct ConsoleFile {
  const char* contentType;  // a constant text
  std::string content;
};

// The file that a URL path names in the folder ("/" is "index.html"), or nothing when the path
// is not a plain relative name of a known kind of file, names no regular file, passes a symbolic
// link on its way, or the file cannot be read.
std::optional<ConsoleFile> ReadConsoleFile(const std::string& folder, std::string_view path);

}  // namespace webapihost
