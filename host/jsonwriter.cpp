/*
 * Walks a Json::Value depth first and appends its compact text to one string that all levels of
 * the recursion share. AppendJson picks the form by type, leaves texts and member names to
 * AppendQuoted and reals to AppendReal, and passes a false result straight up, which ends the
 * whole walk. The limit is compared with the string's total size, so what the caller already had
 * in it counts too. As the size is tested between pieces, the text can run past the limit by a
 * piece before the walk stops.
 */
#include "jsonwriter.h"

#include <cmath>
#include <cstdio>

namespace webapihost {
namespace {

constexpr char kReplacementCharacter[] = "\xEF\xBF\xBD";

// The length of the UTF-8 sequence that starts at `at`, a byte of 0x80 or more, when it is
// well-formed; otherwise 0, with `illFormed` the length of its maximal ill-formed part, which
// one U+FFFD stands for (as Unicode's "substitution of maximal subparts").
std::size_t Utf8SequenceLength(const unsigned char* at, const unsigned char* end,
                               std::size_t& illFormed) {
  struct Lead {
    unsigned char first, last;  // range of the lead byte
    std::size_t length;
    unsigned char low, high;  // range of the byte after it
  };
  // The narrower second-byte ranges keep out what the length alone would let through: E0 80 would
  // start an overlong form, ED A0 a surrogate, F4 90 a code point above U+10FFFF. C0, C1 and F5 to
  // FF are in no row, as no well-formed sequence starts with them.
  static constexpr Lead kLeads[] = {
      {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
      {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
      {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
  };
  // Holds for a byte that is in no row, such as a stray 0x80: it is replaced alone.
  illFormed = 1;
  for (const Lead& lead : kLeads) {
    if (*at < lead.first || *at > lead.last) {
      continue;
    }
    // Counts the bytes that fit. E2 82 followed by 41 stops at 2 of 3, so illFormed becomes 2 and
    // the 41 is still read as a character of its own.
    std::size_t length = 1;
    while (length < lead.length && at + length != end &&
           at[length] >= (length == 1 ? lead.low : 0x80) &&
           at[length] <= (length == 1 ? lead.high : 0xBF)) {
      ++length;
    }
    if (length == lead.length) {
      return length;
    }
    illFormed = length;
    return 0;
  }
  return 0;
}

void AppendQuoted(const char* begin, const char* end, std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  text += '"';
  for (const char* c = begin; c != end; ++c) {
    // Plain char may be signed, and a byte of 0x80 or more would then be negative and pass for a
    // control character.
    const auto byte = static_cast<unsigned char>(*c);
    switch (byte) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\b':
        text += "\\b";
        break;
      case '\f':
        text += "\\f";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (byte < 0x20) {
          text += "\\u00";
          text += kHex[byte >> 4];
          text += kHex[byte & 0xf];
        } else if (byte < 0x80) {
          text += static_cast<char>(byte);
        } else {
          std::size_t illFormed = 0;
          const std::size_t length =
              Utf8SequenceLength(reinterpret_cast<const unsigned char*>(c),
                                 reinterpret_cast<const unsigned char*>(end), illFormed);
          if (length != 0) {
            text.append(c, length);
            // The loop's own ++c takes the last step, so a sequence of 3 bytes moves c by 2 here.
            c += length - 1;
          } else {
            text += kReplacementCharacter;
            c += illFormed - 1;
          }
        }
    }
  }
  text += '"';
}

void AppendReal(double value, std::string& text) {
  if (!std::isfinite(value)) {
    text += std::isnan(value) ? "null" : value < 0 ? "-1e+9999" : "1e+9999";
    return;
  }
  char buffer[32];
  // 17 significant digits are enough to read the same double back. A long result such as
  // -1.7976931348623157e+308 takes 24 characters, so the buffer has room.
  const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  const std::string_view digits(buffer, static_cast<std::size_t>(length));
  text += digits;
  // Kept a real, as it came.
  if (digits.find_first_of(".e") == std::string_view::npos) {
    // 5.0 is printed as 5 and would be read back as an integer; 1e+20 has an e and stays as it is.
    text += ".0";
  }
}

}  // namespace

bool AppendJson(const Json::Value& value, std::string& text, std::size_t maxSize) {
  if (text.size() > maxSize) {
    return false;
  }
  switch (value.type()) {
    case Json::nullValue:
      text += "null";
      break;
    case Json::intValue:
      text += std::to_string(value.asLargestInt());
      break;
    case Json::uintValue:
      text += std::to_string(value.asLargestUInt());
      break;
    case Json::realValue:
      AppendReal(value.asDouble(), text);
      break;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      // A text that cannot fit is not copied first.
      if (text.size() + static_cast<std::size_t>(end - begin) > maxSize) {
        return false;
      }
      AppendQuoted(begin, end, text);
      break;
    }
    case Json::booleanValue:
      text += value.asBool() ? "true" : "false";
      break;
    case Json::arrayValue: {
      text += '[';
      bool first = true;
      for (const Json::Value& element : value) {
        if (!first) {
          text += ',';
        }
        first = false;
        if (!AppendJson(element, text, maxSize)) {
          return false;
        }
      }
      text += ']';
      break;
    }
    case Json::objectValue: {
      text += '{';
      for (auto member = value.begin(); member != value.end(); ++member) {
        if (member != value.begin()) {
          text += ',';
        }
        const char* end = nullptr;
        const char* begin = member.memberName(&end);
        // A name is appended without a size test of its own; the call for the member's value finds
        // an excess on entry.
        AppendQuoted(begin, end, text);
        text += ':';
        if (!AppendJson(*member, text, maxSize)) {
          return false;
        }
      }
      text += '}';
      break;
    }
  }
  // Catches what the last piece added, since quotes and escapes are not counted beforehand: with
  // maxSize 3 and an empty string, the text abc passes the test above but takes 5 bytes.
  return text.size() <= maxSize;
}

// The default limit is the largest size_t, so the result of AppendJson needs no look here.
std::string WriteJson(const Json::Value& value) {
  std::string text;
  text.reserve(256);
  AppendJson(value, text);
  return text;
}

}  // namespace webapihost
