// HTTP's names and schemes compare without regard to ASCII case.
#pragma once

#include <strings.h>

#include <string_view>

namespace webapihost {

inline bool EqualsIgnoringCase(std::string_view text, std::string_view other) {
  return text.size() == other.size() && strncasecmp(text.data(), other.data(), text.size()) == 0;
}

}  // namespace webapihost
