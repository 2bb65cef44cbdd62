#include "profilestore.h"

#include <cstdlib>
#include <new>

#include "strictjsonreader.h"

namespace mmservice {

namespace {

// Modem ids, each with its settings.
constexpr unsigned kMaxFileDepth = 8;

}  // namespace

std::string ProfileStore::DefaultPath() {
  const char* path = std::getenv("USBMODEM_MM_PROFILES");
  return path != nullptr && *path != '\0' ? path : "/var/lib/taluusbmodem/profiles.json";
}

Json::Value ProfileStore::ReadAll() const {
  std::string text;
  modemservice::FileVersion version;
  std::string reason;
  Json::Value all(Json::objectValue);
  if (!file_.Read(&text, &version, &reason)) {
    return all;
  }
  strictjson::StrictJsonReader reader(kMaxFileDepth, strictjson::Root::kObjectOrArray);
  try {
    if (reader.Parse(text, &all) != strictjson::Parsed::kYes || !all.isObject()) {
      return Json::Value(Json::objectValue);
    }
  } catch (const std::bad_alloc&) {
    return Json::Value(Json::objectValue);
  }
  return all;
}

modemservice::Profile ProfileStore::Load(const std::string& id) const {
  modemservice::Profile profile;
  std::string reason;
  const Json::Value all = ReadAll();
  if (all.isMember(id)) {
    modemservice::ApplyProfileSettings(all[id], &profile, &reason);
  }
  return profile;
}

bool ProfileStore::Store(const std::string& id, const Json::Value& settings) {
  std::string reason;
  const modemservice::StateFile::Lock lock(file_, &reason);
  if (!lock.Held()) {
    return false;
  }
  Json::Value all = ReadAll();
  modemservice::Profile profile;
  if (all.isMember(id)) {
    modemservice::ApplyProfileSettings(all[id], &profile, &reason);
  }
  if (!modemservice::ApplyProfileSettings(settings, &profile, &reason)) {
    return false;
  }
  all[id] = modemservice::ProfileSettings(profile, true);
  modemservice::FileVersion written;
  return file_.Write(all.toStyledString(), &written, &reason);
}

}  // namespace mmservice
