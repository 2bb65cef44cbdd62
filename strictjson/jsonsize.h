// How much a JSON text holds, counted without parsing it: JsonCpp takes about a hundred bytes for
// each value, so that a text of small values costs many times its size once parsed, and a text
// that holds too much is refused before any of it is.
#pragma once

#include <cstddef>
#include <string_view>

namespace strictjson {

struct JsonSize {
  // The number of values, the top level and one for each comma and opening bracket: exact but
  // for an empty array or object, which counts one more.
  std::size_t values = 0;
  // The entries of a top-level array, as its commas count them; 0 for any other top level.
  std::size_t topEntries = 0;
};

// Counts the text as far as it holds at most `mostValues` values and `mostTopEntries` top-level
// entries, and stops one past whichever it passes first. The text need not parse: the parser
// finds what does not.
JsonSize MeasureJson(std::string_view text, std::size_t mostValues, std::size_t mostTopEntries);

}  // namespace strictjson
