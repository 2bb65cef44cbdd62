#include "headlayout.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace webapihost {
namespace {

// RFC 9110's tchar.
bool IsTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), IsTokenCharacter);
}

// Whether `part` lies within `whole`, compared as addresses of one buffer.
bool Within(std::string_view whole, std::string_view part) {
  const std::less_equal<const char*> notAfter;
  return notAfter(whole.data(), part.data()) &&
         notAfter(part.data() + part.size(), whole.data() + whole.size());
}

// The offset in `head` where `part` starts.
std::size_t OffsetOf(std::string_view head, std::string_view part) {
  return static_cast<std::size_t>(part.data() - head.data());
}

}  // namespace

bool IsPlainHead(std::string_view head, std::string_view version,
                 const std::vector<HeadField>& fields) {
  if (!Within(head, version)) {
    return false;
  }
  // Each line's end as libmicrohttpd leaves it: one NUL for LF, two for CR LF.
  std::size_t lineEnd = 0;
  std::size_t at = OffsetOf(head, version) + version.size();
  for (const HeadField& field : fields) {
    if (!Within(head, field.name) || !Within(head, field.value) || !IsToken(field.name)) {
      return false;
    }
    const std::size_t name = OffsetOf(head, field.name);
    if (name <= at || (lineEnd == 0 ? name - at > 2 : name - at != lineEnd)) {
      return false;
    }
    lineEnd = name - at;
    // The colon, then only spaces and tabs up to the value.
    const std::size_t value = OffsetOf(head, field.value);
    if (value <= name + field.name.size() ||
        head.substr(name + field.name.size() + 1, value - name - field.name.size() - 1)
                .find_first_not_of(" \t") != std::string_view::npos) {
      return false;
    }
    at = value + field.value.size();
  }
  // The last line and the empty line after it.
  if (lineEnd == 0) {
    return at + 2 == head.size() || at + 4 == head.size();
  }
  return at + 2 * lineEnd == head.size();
}

}  // namespace webapihost
