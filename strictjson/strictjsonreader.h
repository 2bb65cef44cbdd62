// JSON as its standard has it and no more: no comments, no member given twice, nothing after the
// value, and no nesting past a limit, which JsonCpp would otherwise follow until the stack ends.
#pragma once

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>
#include <string_view>

namespace strictjson {

enum class Root { kObjectOrArray, kAny };

enum class Parsed { kYes, kMalformed, kTooDeep };

class StrictJsonReader {
 public:
  // Values nested deeper than `maxDepth` do not parse; the top-level value is at depth 1.
  StrictJsonReader(unsigned maxDepth, Root root);

  // Not for two threads at once. `error`, when given, gets JsonCpp's reasons on one line.
  Parsed Parse(std::string_view text, Json::Value* value, std::string* error = nullptr);

 private:
  std::unique_ptr<Json::CharReader> reader_;
};

}  // namespace strictjson
