// The connection profiles, per modem id, in a state file of this library's own.
#pragma once

#include <json/value.h>

#include <string>

#include "profile.h"
#include "statefile.h"

namespace mmservice {

class ProfileStore {
 public:
  // USBMODEM_MM_PROFILES, or the default under /var/lib.
  static std::string DefaultPath();

  explicit ProfileStore(std::string path) : file_(std::move(path)) {}

  // The modem's profile; the defaults for a modem without one.
  modemservice::Profile Load(const std::string& id) const;
  // Applies `settings` (the shared rules) and writes the file; false when a setting is refused
  // or the file cannot be written, and then nothing changed.
  bool Store(const std::string& id, const Json::Value& settings);

 private:
  Json::Value ReadAll() const;

  mutable modemservice::StateFile file_;
};

}  // namespace mmservice
