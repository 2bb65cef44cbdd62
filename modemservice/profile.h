// A modem's data connection profile and the rules for its settings; a new setting is a member
// here and a row of the settings' table in profile.cpp.
#pragma once

#include <json/value.h>

#include <string>

namespace modemservice {

enum class AuthMethod { kNone, kPap, kChap };
enum class IpType { kIpv4, kIpv6, kIpv4v6 };

struct Profile {
  std::string apn;
  std::string username;
  std::string password;
  AuthMethod auth = AuthMethod::kNone;
  IpType ipType = IpType::kIpv4v6;
  bool roaming = false;
  int mtu = 1500;

  bool operator==(const Profile& other) const;
};

// Every setting, with the password only where asked for.
Json::Value ProfileSettings(const Profile& profile, bool withPassword);

// The settings of a profile text as SetProfile takes it: a JSON object, read strictly (no
// comments, no member twice, shallow); false for anything else.
bool ParseProfileText(const std::string& text, Json::Value* settings);

// Applies the members of `settings` to `profile`. A value may come as its JSON kind or as text
// ("true", "1500"). On an unknown setting or a bad value, `profile` is left as it was and the
// reason is given.
bool ApplyProfileSettings(const Json::Value& settings, Profile* profile, std::string* reason);

}  // namespace modemservice
