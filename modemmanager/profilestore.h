// The connection profiles, per modem id, in a state file of this library's own: read again only
// when it changed, never overwritten while it cannot be read, and changed by one process at a
// time.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <mutex>
#include <string>

#include "profile.h"
#include "statefile.h"

namespace mmservice {

class ProfileStore {
 public:
  // A larger file cannot be read: thousands of modems' profiles fit.
  static constexpr std::size_t kMaxFileBytes = 1 << 20;

  // USBMODEM_MM_PROFILES; else profiles.json in the first directory of STATE_DIRECTORY, which a
  // service manager sets; else /var/lib/taluusbmodem/profiles.json.
  static std::string DefaultPath();

  // The file and its lock must be this user's (or root's), writable by no one else, and no
  // symlink: its folder may be one that others may write to.
  explicit ProfileStore(std::string path)
      : file_(std::move(path), kMaxFileBytes, modemservice::Trust::kOwnFilesOnly) {}

  // The modem's profile; the defaults for a modem without one, and while the file cannot be read.
  modemservice::Profile Load(const std::string& id);
  // Applies `settings` (the shared rules) and writes the file; false when a setting is refused,
  // and with one syslog line when the file cannot be read or written; then nothing changed.
  bool Store(const std::string& id, const Json::Value& settings);

 private:
  // The file's profiles as last read, and the version they were read from.
  struct Contents {
    bool read = false;
    bool readable = false;
    modemservice::FileVersion version;
    Json::Value profiles;
    std::string reason;
  };

  // Under mutex_: the file's profiles as they are now, read only when the file changed.
  const Contents& Current();
  Contents ReadContents() const;
  static bool Refused(const std::string& id, const std::string& reason);

  modemservice::StateFile file_;
  std::mutex mutex_;
  Contents contents_;
  // A file that other users can read is told once: it holds passwords.
  bool warnedShared_ = false;
};

}  // namespace mmservice
