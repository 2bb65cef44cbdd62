#include "profile.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <new>

#include "strictjsonreader.h"

namespace modemservice {

namespace {

constexpr size_t kMaxApnLength = 100;
constexpr size_t kMaxCredentialLength = 64;
constexpr int kMinMtu = 576;
constexpr int kMinIpv6Mtu = 1280;
constexpr int kMaxMtu = 1500;
// A profile's settings are one level deep; a value of its own is refused anyway.
constexpr unsigned kMaxProfileDepth = 16;

template <typename Value>
struct Choice {
  const char* name;
  Value value;
};

const Choice<AuthMethod> kAuthMethods[] = {
    {"none", AuthMethod::kNone}, {"pap", AuthMethod::kPap}, {"chap", AuthMethod::kChap}};
const Choice<IpType> kIpTypes[] = {
    {"ipv4", IpType::kIpv4}, {"ipv6", IpType::kIpv6}, {"ipv4v6", IpType::kIpv4v6}};

template <typename Value, size_t N>
bool ReadChoice(const Json::Value& value, const Choice<Value> (&choices)[N], Value* chosen) {
  if (!value.isString()) {
    return false;
  }
  const auto found =
      std::find_if(std::begin(choices), std::end(choices),
                   [&](const Choice<Value>& choice) { return value.asString() == choice.name; });
  if (found == std::end(choices)) {
    return false;
  }
  *chosen = found->value;
  return true;
}

template <typename Value, size_t N>
Json::Value ChoiceName(const Choice<Value> (&choices)[N], Value chosen) {
  for (const Choice<Value>& choice : choices) {
    if (choice.value == chosen) {
      return choice.name;
    }
  }
  return Json::Value();
}

bool ReadText(const Json::Value& value, std::string* text) {
  if (!value.isString()) {
    return false;
  }
  *text = value.asString();
  return true;
}

bool ReadFlag(const Json::Value& value, bool* flag) {
  if (value.isBool()) {
    *flag = value.asBool();
    return true;
  }
  if (value.isString() && (value.asString() == "true" || value.asString() == "false")) {
    *flag = value.asString() == "true";
    return true;
  }
  return false;
}

bool ReadWholeNumber(const Json::Value& value, int* number) {
  if (value.isIntegral() && value.isInt()) {
    *number = value.asInt();
    return true;
  }
  if (!value.isString()) {
    return false;
  }
  const std::string text = value.asString();
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return false;
  }
  *number = std::stoi(text);
  return true;
}

// Labels of letters, digits and hyphens between dots; empty lets the network choose.
bool IsApn(const std::string& apn) {
  if (apn.empty()) {
    return true;
  }
  if (apn.size() > kMaxApnLength || apn.front() == '.' || apn.back() == '.' ||
      apn.find("..") != std::string::npos) {
    return false;
  }
  return std::all_of(apn.begin(), apn.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
  });
}

bool IsCredential(const std::string& text) {
  return text.size() <= kMaxCredentialLength && std::none_of(text.begin(), text.end(), [](char c) {
           return std::iscntrl(static_cast<unsigned char>(c)) != 0;
         });
}

struct Setting {
  const char* name;
  bool (*apply)(const Json::Value& value, Profile* profile);
  Json::Value (*read)(const Profile& profile);
};

const Setting kSettings[] = {
    {"apn", [](const Json::Value& v, Profile* p) { return ReadText(v, &p->apn) && IsApn(p->apn); },
     [](const Profile& p) { return Json::Value(p.apn); }},
    {"username",
     [](const Json::Value& v, Profile* p) {
       return ReadText(v, &p->username) && IsCredential(p->username);
     },
     [](const Profile& p) { return Json::Value(p.username); }},
    {"password",
     [](const Json::Value& v, Profile* p) {
       return ReadText(v, &p->password) && IsCredential(p->password);
     },
     [](const Profile& p) { return Json::Value(p.password); }},
    {"auth", [](const Json::Value& v, Profile* p) { return ReadChoice(v, kAuthMethods, &p->auth); },
     [](const Profile& p) { return ChoiceName(kAuthMethods, p.auth); }},
    {"ip_type",
     [](const Json::Value& v, Profile* p) { return ReadChoice(v, kIpTypes, &p->ipType); },
     [](const Profile& p) { return ChoiceName(kIpTypes, p.ipType); }},
    {"roaming", [](const Json::Value& v, Profile* p) { return ReadFlag(v, &p->roaming); },
     [](const Profile& p) { return Json::Value(p.roaming); }},
    {"mtu",
     [](const Json::Value& v, Profile* p) {
       return ReadWholeNumber(v, &p->mtu) && p->mtu >= kMinMtu && p->mtu <= kMaxMtu;
     },
     [](const Profile& p) { return Json::Value(p.mtu); }},
};

const Setting* FindSetting(const std::string& name) {
  for (const Setting& setting : kSettings) {
    if (name == setting.name) {
      return &setting;
    }
  }
  return nullptr;
}

}  // namespace

bool Profile::operator==(const Profile& other) const {
  return std::all_of(std::begin(kSettings), std::end(kSettings), [&](const Setting& setting) {
    return setting.read(*this) == setting.read(other);
  });
}

Json::Value ProfileSettings(const Profile& profile, bool withPassword) {
  Json::Value settings(Json::objectValue);
  for (const Setting& setting : kSettings) {
    if (withPassword || std::string(setting.name) != "password") {
      settings[setting.name] = setting.read(profile);
    }
  }
  return settings;
}

bool ParseProfileText(const std::string& text, Json::Value* settings) {
  strictjson::StrictJsonReader reader(kMaxProfileDepth, strictjson::Root::kObjectOrArray);
  try {
    return reader.Parse(text, settings) == strictjson::Parsed::kYes && settings->isObject();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ApplyProfileSettings(const Json::Value& settings, Profile* profile, std::string* reason) {
  if (!settings.isObject()) {
    *reason = "a profile is a JSON object";
    return false;
  }
  Profile changed = *profile;
  for (const std::string& name : settings.getMemberNames()) {
    const Setting* setting = FindSetting(name);
    if (setting == nullptr) {
      *reason = "unknown setting \"" + name + "\"";
      return false;
    }
    if (!setting->apply(settings[name], &changed)) {
      *reason = "bad value for \"" + name + "\"";
      return false;
    }
  }
  if (changed.ipType != IpType::kIpv4 && changed.mtu < kMinIpv6Mtu) {
    *reason = "IPv6 needs an MTU of at least 1280";
    return false;
  }
  *profile = changed;
  return true;
}

}  // namespace modemservice
