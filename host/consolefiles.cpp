#include "consolefiles.h"

#include <fstream>
#include <iterator>

namespace webapihost {
namespace {

struct FileKind {
  std::string_view extension;
  const char* contentType;
};

constexpr FileKind kFileKinds[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
};

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.';
}

// Segments of letters, digits, '-', '_' and '.', none starting with '.': no "..", no hidden file.
bool IsPlainRelativePath(std::string_view path) {
  bool segmentStart = true;
  for (char c : path) {
    if (c == '/') {
      if (segmentStart) {
        return false;
      }
      segmentStart = true;
    } else if (!IsNameCharacter(c) || (segmentStart && c == '.')) {
      return false;
    } else {
      segmentStart = false;
    }
  }
  return !path.empty() && !segmentStart;
}

std::optional<const char*> ContentTypeOf(std::string_view path) {
  for (const FileKind& kind : kFileKinds) {
    if (path.size() > kind.extension.size() &&
        path.substr(path.size() - kind.extension.size()) == kind.extension) {
      return kind.contentType;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ConsoleFile> ReadConsoleFile(const std::string& folder, std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return std::nullopt;
  }
  std::string_view relative = path.substr(1);
  if (relative.empty()) {
    relative = "index.html";
  }
  const auto contentType = ContentTypeOf(relative);
  if (!IsPlainRelativePath(relative) || !contentType) {
    return std::nullopt;
  }
  std::ifstream file(folder + "/" + std::string(relative), std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    return std::nullopt;
  }
  return ConsoleFile{*contentType, std::move(content)};
}

}  // namespace webapihost
