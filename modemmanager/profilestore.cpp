#include "profilestore.h"

#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <cstdlib>
#include <exception>

#include "failurelog.h"
#include "loggedid.h"
#include "strictjsonreader.h"

namespace mmservice {

namespace {

// Modem ids, each with its settings; anything deeper is refused by the settings' rules anyway.
constexpr unsigned kMaxFileDepth = 8;

std::string FirstEntry(const char* list) {
  const std::string entries = list != nullptr ? list : "";
  return entries.substr(0, entries.find(':'));
}

bool Missing(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

std::string ProfileStore::DefaultPath() {
  const char* path = std::getenv("USBMODEM_MM_PROFILES");
  if (path != nullptr && *path != '\0') {
    return path;
  }
  const std::string directory = FirstEntry(std::getenv("STATE_DIRECTORY"));
  return (directory.empty() ? "/var/lib/taluusbmodem" : directory) + "/profiles.json";
}

ProfileStore::Contents ProfileStore::ReadContents() const {
  Contents contents;
  contents.read = true;
  contents.profiles = Json::Value(Json::objectValue);
  std::string text;
  if (!file_.Read(&text, &contents.version, &contents.reason)) {
    // No file yet is a file of no profiles.
    contents.readable = Missing(file_.Path());
    return contents;
  }
  strictjson::StrictJsonReader reader(kMaxFileDepth, strictjson::Root::kObjectOrArray);
  Json::Value profiles;
  switch (reader.Parse(text, &profiles)) {
    case strictjson::Parsed::kYes:
      break;
    case strictjson::Parsed::kMalformed:
      contents.reason = "does not parse";
      return contents;
    case strictjson::Parsed::kTooDeep:
      contents.reason = "does not parse: nested deeper than " + std::to_string(kMaxFileDepth);
      return contents;
  }
  if (!profiles.isObject()) {
    contents.reason = "is no JSON object";
    return contents;
  }
  contents.profiles = std::move(profiles);
  contents.readable = true;
  return contents;
}

const ProfileStore::Contents& ProfileStore::Current() {
  if (!contents_.read || !(file_.Version() == contents_.version)) {
    contents_ = ReadContents();
    if (contents_.readable && (contents_.version.mode & (S_IRWXG | S_IRWXO)) != 0 &&
        !warnedShared_) {
      warnedShared_ = true;
      syslog(LOG_WARNING, "taluusbmodem: warning: other users can read %s, which holds passwords",
             usbmodem::LoggedId(file_.Path()).c_str());
    }
  }
  return contents_;
}

bool ProfileStore::Refused(const std::string& id, const std::string& reason) {
  LogFailure("SetProfile", id, reason);
  return false;
}

modemservice::Profile ProfileStore::Load(const std::string& id) {
  modemservice::Profile profile;
  try {
    const std::lock_guard<std::mutex> reading(mutex_);
    const Contents& contents = Current();
    std::string reason;
    if (contents.profiles.isMember(id)) {
      modemservice::ApplyProfileSettings(contents.profiles[id], &profile, &reason);
    }
  } catch (const std::exception&) {
    return modemservice::Profile();
  }
  return profile;
}

bool ProfileStore::Store(const std::string& id, const Json::Value& settings) {
  try {
    std::string reason;
    if (!file_.MakeDirectory(&reason)) {
      return Refused(id, reason);
    }
    const modemservice::StateFile::Lock lock(file_, &reason);
    if (!lock.Held()) {
      return Refused(id, reason);
    }
    Json::Value profiles;
    {
      const std::lock_guard<std::mutex> reading(mutex_);
      const Contents& contents = Current();
      if (!contents.readable) {
        return Refused(id, file_.Path() + " " + contents.reason + ", so it is left as it is");
      }
      profiles = contents.profiles;
    }
    modemservice::Profile profile;
    if (profiles.isMember(id)) {
      modemservice::ApplyProfileSettings(profiles[id], &profile, &reason);
    }
    if (!modemservice::ApplyProfileSettings(settings, &profile, &reason)) {
      return false;
    }
    profiles[id] = modemservice::ProfileSettings(profile, true);
    Contents written;
    if (!file_.Write(profiles.toStyledString(), &written.version, &reason)) {
      return Refused(id, reason);
    }
    written.read = written.readable = true;
    written.profiles = std::move(profiles);
    const std::lock_guard<std::mutex> updating(mutex_);
    contents_ = std::move(written);
    return true;
  } catch (const std::exception& failure) {
    return Refused(id, failure.what());
  }
}

}  // namespace mmservice
