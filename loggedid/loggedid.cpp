#include "loggedid.h"

#include <cstdio>

namespace usbmodem {

namespace {

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t ShownBytes(const std::string& id) {
  if (id.size() <= kLoggedIdBytes) {
    return id.size();
  }
  std::size_t end = kLoggedIdBytes;
  // A UTF-8 character has at most three continuation bytes.
  while (end + 3 > kLoggedIdBytes && IsUtf8Continuation(static_cast<unsigned char>(id[end]))) {
    --end;
  }
  return end;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
    return;
  }
  out += static_cast<char>(byte);
}

}  // namespace

std::string LoggedId(const std::string& id) {
  const std::size_t shown = ShownBytes(id);
  std::string out;
  out.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    AppendEscaped(out, static_cast<unsigned char>(id[i]));
  }
  if (shown < id.size()) {
    out += "...[" + std::to_string(id.size()) + " bytes]";
  }
  return out;
}

}  // namespace usbmodem
