#include "loggedid.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace usbmodem {

namespace {

unsigned char ByteAt(const std::string& text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

std::size_t ShownBytes(const std::string& id, std::size_t most) {
  if (id.size() <= most) {
    return id.size();
  }
  std::size_t end = most;
  // A UTF-8 character has at most three continuation bytes.
  while (end + 3 > most && IsUtf8Continuation(ByteAt(id, end))) {
    --end;
  }
  return end;
}

// The well-formed UTF-8 sequences: a first byte, the range its second byte keeps to (every later
// byte is a continuation byte), and the sequence's length.
struct Utf8Sequence {
  unsigned char firstLow, firstHigh, secondLow, secondHigh;
  std::size_t length;
};

constexpr Utf8Sequence kUtf8Sequences[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// The length of the well-formed character of two or more bytes at `start`, ending by `end`, or 0.
std::size_t Utf8CharacterLength(const std::string& text, std::size_t start, std::size_t end) {
  const unsigned char first = ByteAt(text, start);
  for (const Utf8Sequence& sequence : kUtf8Sequences) {
    if (first < sequence.firstLow || first > sequence.firstHigh) {
      continue;
    }
    if (start + sequence.length > end) {
      return 0;
    }
    const unsigned char second = ByteAt(text, start + 1);
    if (second < sequence.secondLow || second > sequence.secondHigh) {
      return 0;
    }
    for (std::size_t i = start + 2; i < start + sequence.length; ++i) {
      if (!IsUtf8Continuation(ByteAt(text, i))) {
        return 0;
      }
    }
    return sequence.length;
  }
  return 0;
}

// C0, DEL, and every byte that is no part of a well-formed character: a log line stays UTF-8, and
// some terminals take a lone 0x9B as the 8-bit form of ESC [.
bool IsEscapedByte(unsigned byte) { return byte < 0x20 || byte >= 0x7F; }

struct CodePoints {
  char32_t first, last;
};

// Characters that are escaped though well-formed: the C1 controls (U+009B is CSI to some
// terminals), the bidirectional controls, which turn the rest of a line around (U+202E), and the
// line and paragraph separators, which some readers break a line at.
constexpr CodePoints kEscapedCharacters[] = {
    {0x0080, 0x009F}, {0x061C, 0x061C}, {0x200E, 0x200F}, {0x2028, 0x202E}, {0x2066, 0x2069},
};

bool IsEscapedCharacter(char32_t character) {
  return std::any_of(std::begin(kEscapedCharacters), std::end(kEscapedCharacters),
                     [character](const CodePoints& points) {
                       return character >= points.first && character <= points.last;
                     });
}

// The code point of the well-formed character of `length` bytes at `start`.
char32_t CodePointAt(const std::string& text, std::size_t start, std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t point = ByteAt(text, start) & kLeadBits[length];
  for (std::size_t i = start + 1; i < start + length; ++i) {
    point = (point << 6) | (ByteAt(text, i) & 0x3F);
  }
  return point;
}

// Where the backslash is escaped, and how much of the text is shown.
struct Escaping {
  bool backslash;
  std::size_t mostBytes;
};

void AppendByte(std::string& out, unsigned char byte, const Escaping& escaping) {
  switch (byte) {
    case '\\':
      out += escaping.backslash ? "\\\\" : "\\";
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
  if (IsEscapedByte(byte)) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
    return;
  }
  out += static_cast<char>(byte);
}

// Appends the character or byte at `start` and returns how many bytes it took.
std::size_t AppendCharacter(std::string& out, const std::string& id, std::size_t start,
                            std::size_t end, const Escaping& escaping) {
  const std::size_t length = Utf8CharacterLength(id, start, end);
  if (length == 0) {
    AppendByte(out, ByteAt(id, start), escaping);
    return 1;
  }
  const char32_t character = CodePointAt(id, start, length);
  if (IsEscapedCharacter(character)) {
    char escaped[7];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character));
    out += escaped;
  } else {
    out.append(id, start, length);
  }
  return length;
}

std::string Shown(const std::string& text, const Escaping& escaping) {
  const std::size_t shown = ShownBytes(text, escaping.mostBytes);
  std::string out;
  out.reserve(shown);
  for (std::size_t i = 0; i < shown;) {
    i += AppendCharacter(out, text, i, shown, escaping);
  }
  if (shown < text.size()) {
    out += "...[" + std::to_string(text.size()) + " bytes]";
  }
  return out;
}

}  // namespace

std::string LoggedId(const std::string& id) { return Shown(id, Escaping{true, kLoggedIdBytes}); }

std::string LoggedLine(const std::string& line) {
  return Shown(line, Escaping{false, kLoggedLineBytes});
}

}  // namespace usbmodem
