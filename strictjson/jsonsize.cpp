#include "jsonsize.h"

namespace strictjson {

JsonSize MeasureJson(std::string_view text, std::size_t mostValues, std::size_t mostTopEntries) {
  JsonSize size;
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) {
    return size;
  }
  size.values = 1;
  const bool topArray = text[start] == '[';
  size.topEntries = topArray ? 1 : 0;
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        // For its first element: the container itself is counted where it starts.
        ++size.values;
        ++depth;
        break;
      case ']':
      case '}':
        depth -= depth != 0 ? 1 : 0;
        break;
      case ',':
        ++size.values;
        size.topEntries += topArray && depth == 1 ? 1 : 0;
        break;
      default:
        break;
    }
    if (size.values > mostValues || size.topEntries > mostTopEntries) {
      break;
    }
  }
  return size;
}

}  // namespace strictjson
