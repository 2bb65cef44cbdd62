#include "profileoperations.h"

#include <json/json.h>

#include "compacttext.h"
#include "failurelog.h"
#include "modemview.h"

namespace mmservice {

ProfileStore& Profiles() {
  static ProfileStore store(ProfileStore::DefaultPath());
  return store;
}

std::string ProfileText(const std::string& id) {
  if (!ModemIsThere("GetProfile", id)) {
    return "";
  }
  return modemservice::CompactText(modemservice::ProfileSettings(Profiles().Load(id), true));
}

int StoreProfile(const std::string& id, const std::string& profileText) {
  Json::Value settings;
  if (!modemservice::ParseProfileText(profileText, &settings)) {
    LogFailure("SetProfile", id, "the profile is not a JSON object");
    return 0;
  }
  // A refused setting is said here; the store says why its file cannot be kept.
  modemservice::Profile checked;
  std::string refused;
  if (!modemservice::ApplyProfileSettings(settings, &checked, &refused)) {
    const Json::Value password = settings.get("password", "");
    LogFailure("SetProfile", id, refused, {password.isString() ? password.asString() : ""});
    return 0;
  }
  if (!ModemIsThere("SetProfile", id)) {
    return 0;
  }
  return Profiles().Store(id, settings) ? 1 : 0;
}

}  // namespace mmservice
