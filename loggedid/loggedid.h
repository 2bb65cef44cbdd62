// Modem ids as log lines show them, and log lines as a copy of them shows them. A modem id comes
// from the client unchecked, so in a log line it must not start a line of its own, drive the
// reader's terminal or fill the log.
#pragma once

#include <cstddef>
#include <string>

namespace usbmodem {

// Bytes of an id that a log line shows at most.
constexpr std::size_t kLoggedIdBytes = 256;

// `id` with control characters and the backslash escaped (`\n`, `\x1b`, `\\`), every byte that is
// no part of a well-formed UTF-8 character too (`\xff`), and the C1 controls, the bidirectional
// controls and the line and paragraph separators as `\u0085`, `\u202e`, `\u2028`; cut after
// kLoggedIdBytes bytes, at the start of a character, with "...[N bytes]" naming its length.
std::string LoggedId(const std::string& id);

// Bytes of a whole log line that a copy of it (the development host's /log) shows at most.
constexpr std::size_t kLoggedLineBytes = 1024;

// A log line whose ids are escaped already, as LoggedId escapes them but for the backslash (an
// escape of its ids' starts with one), cut after kLoggedLineBytes bytes alike.
std::string LoggedLine(const std::string& line);

}  // namespace usbmodem
