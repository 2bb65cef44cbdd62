/*
 * Copies client settings onto a profile, whose own member names decide what can change.
 */
#include "profilemerge.h"

#include <string>

namespace usbmodem {

bool IsProfile(const Json::Value& value) { return value.isObject() || value.isNull(); }

void MergeProfile(Json::Value& current, const Json::Value& input) {
  for (const std::string& name : current.getMemberNames()) {
    const Json::Value* supplied = input.find(name.data(), name.data() + name.size());
    // A number 5 is stored as "5", and null as an empty text.
    if (supplied != nullptr && supplied->isConvertibleTo(Json::stringValue)) {
      current[name] = Json::Value(supplied->asString());
    }
  }
}

}  // namespace usbmodem
