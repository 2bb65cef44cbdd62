#include "jsontext.h"

#include <json/reader.h>

// Json::Reader is deprecated upstream, but its leniency is what the device's texts are written for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

template <typename Source>
bool Parse(Source& source, Json::Value& value) {
  Json::Reader reader;
  try {
    return reader.parse(source, value, true);
  } catch (const Json::RuntimeError&) {
    // Thrown only past the reader's nesting limit: client input must not be able to throw into
    // the host.
    return false;
  }
}

}  // namespace

#pragma GCC diagnostic pop

bool ParseJsonText(const std::string& text, Json::Value& value) { return Parse(text, value); }

bool ParseJsonStream(std::istream& stream, Json::Value& value) { return Parse(stream, value); }
