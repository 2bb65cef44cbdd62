#include "jsonwriter.h"

#include <cmath>
#include <cstdio>

namespace webapihost {
namespace {

void AppendQuoted(const char* begin, const char* end, std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  text += '"';
  for (const char* c = begin; c != end; ++c) {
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
        } else {
          text += static_cast<char>(byte);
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
  const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  const std::string_view digits(buffer, static_cast<std::size_t>(length));
  text += digits;
  // Kept a real, as it came.
  if (digits.find_first_of(".e") == std::string_view::npos) {
    text += ".0";
  }
}

}  // namespace

void AppendJson(const Json::Value& value, std::string& text) {
  switch (value.type()) {
    case Json::nullValue:
      text += "null";
      return;
    case Json::intValue:
      text += std::to_string(value.asLargestInt());
      return;
    case Json::uintValue:
      text += std::to_string(value.asLargestUInt());
      return;
    case Json::realValue:
      AppendReal(value.asDouble(), text);
      return;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      AppendQuoted(begin, end, text);
      return;
    }
    case Json::booleanValue:
      text += value.asBool() ? "true" : "false";
      return;
    case Json::arrayValue: {
      text += '[';
      bool first = true;
      for (const Json::Value& element : value) {
        if (!first) {
          text += ',';
        }
        first = false;
        AppendJson(element, text);
      }
      text += ']';
      return;
    }
    case Json::objectValue: {
      text += '{';
      for (auto member = value.begin(); member != value.end(); ++member) {
        if (member != value.begin()) {
          text += ',';
        }
        const char* end = nullptr;
        const char* begin = member.memberName(&end);
        AppendQuoted(begin, end, text);
        text += ':';
        AppendJson(*member, text);
      }
      text += '}';
      return;
    }
  }
}

std::string WriteJson(const Json::Value& value) {
  std::string text;
  text.reserve(256);
  AppendJson(value, text);
  return text;
}

}  // namespace webapihost
