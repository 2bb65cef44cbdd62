#include "jsontext.h"

#include <ios>

namespace usbmodem {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

template <typename Source>
bool ParseWith(Json::Reader& reader, Source& source, Json::Value& value) {
  try {
    return reader.parse(source, value, true);
  } catch (const Json::RuntimeError&) {
    // Thrown only past the reader's nesting limit: client input must not be able to throw into
    // the host.
    return false;
  }
}

}  // namespace

JsonTextReader::JsonTextReader() = default;

JsonTextReader::~JsonTextReader() = default;

#pragma GCC diagnostic pop

bool JsonTextReader::Parse(const std::string& text, Json::Value& value) {
  return ParseWith(reader_, text, value);
}

bool JsonTextReader::Parse(std::istream& stream, Json::Value& value) {
  try {
    return ParseWith(reader_, stream, value);
  } catch (const std::ios_base::failure&) {
    // A stream that opens but cannot be read, a directory for one, holds no JSON text.
    return false;
  }
}

bool ParseJsonText(const std::string& text, Json::Value& value) {
  return JsonTextReader().Parse(text, value);
}

bool ParseJsonStream(std::istream& stream, Json::Value& value) {
  return JsonTextReader().Parse(stream, value);
}

}  // namespace usbmodem
