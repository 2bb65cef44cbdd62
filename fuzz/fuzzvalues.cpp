/*
 * Turns a fuzzer's bytes into strings, JSON values and JSON texts. ConsumeJsonText picks a form
 * and fills most of them from ConsumeValue, which calls itself for arrays and objects and takes
 * names and strings from ConsumeText. All draws use up the same input, so adding or reordering one
 * changes what a saved input produces.
 */
#include "fuzzvalues.h"

#include <json/writer.h>

namespace {

// Ends the recursion: containers at depths 0 to 3 may have content, those at depth 4 stay empty.
constexpr int kMaxDepth = 4;
constexpr size_t kMaxMembers = 6;

// Arrays nested `levels` deep around a string.
Json::Value Nested(size_t levels) {
  // Built from the inside out in a loop, with moves so that the growing value is not copied at
  // each level. Two levels give [["core"]].
  Json::Value value("core");
  for (size_t level = 0; level < levels; ++level) {
    Json::Value outer(Json::arrayValue);
    outer.append(std::move(value));
    value = std::move(outer);
  }
  return value;
}

// Bytes of strings as they are, so that texts carry invalid UTF-8 too.
std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

}  // namespace

std::string ConsumeText(FuzzedDataProvider& input, const std::vector<std::string>& pool) {
  // The empty pool is ruled out first, as size() - 1 would wrap around.
  if (!pool.empty() && input.ConsumeBool()) {
    return pool[input.ConsumeIntegralInRange<size_t>(0, pool.size() - 1)];
  }
  return input.ConsumeRandomLengthString(256);
}

Json::Value ConsumeValue(FuzzedDataProvider& input, const std::vector<std::string>& names,
                         size_t deepest, int depth) {
  enum Kind { kNull, kBool, kInt, kUInt, kReal, kText, kEmpty, kArray, kObject, kDeep, kLast };
  // kLast only marks the end, so a kind added before it is drawn as well. kDeep is handled by the
  // default branch.
  switch (input.ConsumeIntegralInRange<int>(0, kLast - 1)) {
    case kNull:
      return Json::Value();
    case kBool:
      return Json::Value(input.ConsumeBool());
    case kInt:
      return Json::Value(input.ConsumeIntegral<Json::Int64>());
    case kUInt:
      return Json::Value(input.ConsumeIntegral<Json::UInt64>());
    case kReal:
      // Drawn from the finite range of double, so NaN and infinity do not occur.
      return Json::Value(input.ConsumeFloatingPoint<double>());
    case kText:
      return Json::Value(ConsumeText(input, names));
    case kEmpty:
      return Json::Value("");
    case kArray: {
      Json::Value array(Json::arrayValue);
      const size_t size = depth < kMaxDepth ? input.ConsumeIntegralInRange<size_t>(0, 4) : 0;
      for (size_t i = 0; i < size; ++i) {
        array.append(ConsumeValue(input, names, deepest, depth + 1));
      }
      return array;
    }
    case kObject: {
      Json::Value object(Json::objectValue);
      const size_t size =
          depth < kMaxDepth ? input.ConsumeIntegralInRange<size_t>(0, kMaxMembers) : 0;
      for (size_t i = 0; i < size; ++i) {
        // A name drawn twice overwrites its earlier value, so the object may have fewer members
        // than size.
        object[ConsumeText(input, names)] = ConsumeValue(input, names, deepest, depth + 1);
      }
      return object;
    }
    default:
      // deepest must be at least 1. It bounds this chain alone: up to four containers may stand
      // around it.
      return Nested(input.ConsumeIntegralInRange<size_t>(1, deepest));
  }
}

std::string ConsumeJsonText(FuzzedDataProvider& input, const std::vector<std::string>& names) {
  enum Form { kStyled, kCompact, kCommented, kCut, kDeep, kRaw, kLast };
  switch (input.ConsumeIntegralInRange<int>(0, kLast - 1)) {
    case kStyled:
      // Indentation grows with depth: a deeply nested value comes through the other forms.
      return ConsumeValue(input, names, 20).toStyledString();
    case kCompact:
      return Compact(ConsumeValue(input, names));
    case kCommented:
      return "/* " + input.ConsumeRandomLengthString(16) + " */ " +
             Compact(ConsumeValue(input, names)) + " // " + input.ConsumeRandomLengthString(16);
    case kCut: {
      const std::string text = Compact(ConsumeValue(input, names));
      // The cut may fall anywhere, from an empty text to the whole one: [1,2] cut at 3 leaves [1,
      // behind.
      return text.substr(0, input.ConsumeIntegralInRange<size_t>(0, text.size()));
    }
    case kDeep:
      // Opening brackets alone, never closed. JsonCpp's reader allows 1000 levels by default, so
      // the range reaches both sides of that limit.
      return std::string(input.ConsumeIntegralInRange<size_t>(1, 1100),
                         input.ConsumeBool() ? '[' : '{');
    default:
      return input.ConsumeRandomLengthString(4096);
  }
}
