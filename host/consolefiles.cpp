/*
 * Finds the file a URL path names in the console folder and reads it whole. The path is first
 * judged as text, by its characters and its extension, before the file system is touched.
 * OpenBeneath then walks it name by name, and what it opened must be a regular file. A failure at
 * any step gives an empty result without a reason.
 */
#include "consolefiles.h"

#include "openfile.h"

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
  // True at the start and after each slash, which is where a dot or another slash is refused.
  // "a//b" fails at the second slash, "/a" at the first, and "a/" at the final test because its
  // last segment is empty.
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
    // The name must be longer than the extension, so ".js" alone has no kind. Case counts: "A.JS"
    // has none either.
    if (path.size() > kind.extension.size() &&
        path.substr(path.size() - kind.extension.size()) == kind.extension) {
      return kind.contentType;
    }
  }
  return std::nullopt;
}

// Opens the path below the folder one name at a time, refusing a symbolic link at every step, so
// that no link leads out of the folder. Any kernel does this, unlike openat2's RESOLVE_BENEATH.
OpenFile OpenBeneath(const std::string& folder, std::string_view relative) {
  // The folder itself may be a symbolic link, since O_NOFOLLOW is left out here. O_PATH gives a
  // descriptor for lookups without needing read permission on the directory.
  OpenFile directory(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (;;) {
    const std::size_t slash = relative.find('/');
    const std::string name(relative.substr(0, slash));
    if (slash == std::string_view::npos) {
      return OpenFile(openat(directory.Descriptor(), name.c_str(), kReadFlags | O_NOFOLLOW));
    }
    // The old descriptor is used before the assignment replaces it. A failed step needs no test
    // here: openat gives -1, and a lookup relative to that fails too.
    directory = OpenFile(openat(directory.Descriptor(), name.c_str(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    relative.remove_prefix(slash + 1);
  }
}

}  // namespace

std::optional<ConsoleFile> ReadConsoleFile(const std::string& folder, std::string_view path) {
  if (path.empty() || path.front() != '/') {
    return std::nullopt;
  }
  std::string_view relative = path.substr(1);
  // The default name is for "/" alone; "/icons/" ends in a slash and is refused.
  if (relative.empty()) {
    relative = "index.html";
  }
  const auto contentType = ContentTypeOf(relative);
  if (!IsPlainRelativePath(relative) || !contentType) {
    return std::nullopt;
  }
  const OpenFile file = OpenBeneath(folder, relative);
  // A directory with a fitting name, such as "x.js", is turned away here.
  if (!IsRegularFile(file)) {
    return std::nullopt;
  }
  std::optional<std::string> content = ReadToEnd(file);
  if (!content) {
    return std::nullopt;
  }
  return ConsoleFile{*contentType, std::move(*content)};
}

}  // namespace webapihost
