// Merging a client's settings into a modem's profile.
#pragma once

#include <json/value.h>

namespace usbmodem {

// A profile is a JSON object of settings; null names no settings.
bool IsProfile(const Json::Value& value);

// Overwrites the settings of `current` that `input` supplies with the input's text; settings that
// `current` lacks and values that have no text (arrays, objects) are passed over.
void MergeProfile(Json::Value& current, const Json::Value& input);

}  // namespace usbmodem
