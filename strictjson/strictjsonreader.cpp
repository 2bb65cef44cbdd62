/*
 * Wraps a JsonCpp reader set to strict mode and reduces its outcome to three results. The
 * constructor fixes the settings once, and Parse then reuses the reader, turning the exception for
 * deep nesting into a return value.
 */
#include "strictjsonreader.h"

namespace strictjson {

namespace {

// JsonCpp spreads its errors over several lines; a report is one.
std::string OneLine(const std::string& text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    const bool space = c == '\n' || c == ' ' || c == '\t';
    if (space && !blank && !line.empty()) {
      line += ' ';
    } else if (!space) {
      line += c;
    }
    blank = space;
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

}  // namespace

StrictJsonReader::StrictJsonReader(unsigned maxDepth, Root root) {
  Json::CharReaderBuilder builder;
  // Comes first because it sets the strict defaults, two of which the next lines replace.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = root == Root::kObjectOrArray;
  builder["stackLimit"] = maxDepth;
  reader_.reset(builder.newCharReader());
}

Parsed StrictJsonReader::Parse(std::string_view text, Json::Value* value, std::string* error) {
  std::string errors;
  try {
    // Without `error`, JsonCpp is not asked to format its messages.
    if (reader_->parse(text.data(), text.data() + text.size(), value,
                       error != nullptr ? &errors : nullptr)) {
      return Parsed::kYes;
    }
  } catch (const Json::Exception& tooDeep) {
    // JsonCpp's one throw: nesting past the limit.
    if (error != nullptr) {
      *error = tooDeep.what();
    }
    return Parsed::kTooDeep;
  }
  if (error != nullptr) {
    *error = OneLine(errors);
  }
  return Parsed::kMalformed;
}

}  // namespace strictjson
