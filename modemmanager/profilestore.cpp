/*
 * Keeps the modems' connection profiles in one JSON object on disk, keyed by modem id. Load and
 * Store both read the whole file afresh, so no copy is held in memory between calls. Store merges
 * the new settings into the stored ones and replaces the file in one rename. The mutex covers the
 * full read and write, but only among threads that share this store object.
 */
#include "profilestore.h"

#include <fcntl.h>
#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mmservice {

namespace {

// write may take only part of the text, so each round goes on from where the last one stopped.
bool WriteWhole(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ProfileStore::DefaultPath() {
  const char* path = std::getenv("USBMODEM_MM_PROFILES");
  return path != nullptr && *path != '\0' ? path : "/var/lib/taluusbmodem/profiles.json";
}

// A missing, unparsable or non-object file reads as an empty object, which gives each modem the
// default profile.
Json::Value ProfileStore::ReadAll() const {
  std::ifstream file(path_);
  Json::Value all(Json::objectValue);
  Json::CharReaderBuilder builder;
  std::string errors;
  if (!file || !Json::parseFromStream(builder, file, &all, &errors) || !all.isObject()) {
    return Json::Value(Json::objectValue);
  }
  return all;
}

bool ProfileStore::WriteAll(const Json::Value& all) const {
  // A new file beside the old, renamed over it: a crash leaves one of the two whole.
  const std::string next = path_ + ".new";
  ::unlink(next.c_str());
  // O_EXCL and O_NOFOLLOW insist on a newly made file, and mode 0600 keeps it to its owner.
  const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return false;
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  const bool written = WriteWhole(fd, all.toStyledString()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!written || ::rename(next.c_str(), path_.c_str()) != 0) {
    ::unlink(next.c_str());
    return false;
  }
  return true;
}

modemsim::Profile ProfileStore::Load(const std::string& id) const {
  const std::lock_guard<std::mutex> reading(mutex_);
  modemsim::Profile profile;
  std::string reason;
  const Json::Value all = ReadAll();
  if (all.isMember(id)) {
    modemsim::ApplyProfileSettings(all[id], &profile, &reason);
  }
  return profile;
}

bool ProfileStore::Store(const std::string& id, const Json::Value& settings) {
  const std::lock_guard<std::mutex> writing(mutex_);
  Json::Value all = ReadAll();
  modemsim::Profile profile;
  std::string reason;
  if (all.isMember(id)) {
    modemsim::ApplyProfileSettings(all[id], &profile, &reason);
  }
  // The new settings go on top of the stored ones. A refusal returns before the file is touched.
  if (!modemsim::ApplyProfileSettings(settings, &profile, &reason)) {
    return false;
  }
  all[id] = modemsim::ProfileSettings(profile, true);
  return WriteAll(all);
}

}  // namespace mmservice
