// The options of webapi-host.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hosterror.h"
#include "hostlimits.h"

namespace webapihost {

struct Options {
  std::vector<std::string> modules;
  std::optional<std::string> modemService;
  std::optional<std::string> modems;
  std::string listen = "127.0.0.1:8080";
  std::optional<std::string> tokenFile;
  std::optional<std::string> consoleDir;
  std::optional<std::string> tlsCert;
  std::optional<std::string> tlsKey;
  bool insecurePlainHttp = false;
  bool logToStderr = false;
  std::optional<std::string> call;
  std::optional<std::string> params;
  unsigned threads = 0;      // 0: one per processor, at least kMinDefaultThreads
  unsigned callThreads = 0;  // 0: one per processor, at least kMinDefaultThreads
  unsigned callQueue = kDefaultCallQueue;
  unsigned idleTimeoutSeconds = static_cast<unsigned>(kDefaultIdleTimeout.count());
  unsigned headTimeoutSeconds = static_cast<unsigned>(kDefaultHeadTimeout.count());
  unsigned bodyTimeoutSeconds = static_cast<unsigned>(kDefaultBodyTimeout.count());
  unsigned batchTimeSeconds = static_cast<unsigned>(kDefaultBatchTime.count());
  bool help = false;
  bool version = false;
};

// A wrong line of a --config file, named by the file and its number: the whole message, without
// the usage text, so that a service's status shows it.
class ConfigError : public HostError {
 public:
  using HostError::HostError;
};

// Throws HostError for an unknown option, a missing value or a missing --module; ConfigError for
// a --config file that cannot be read or has a wrong line.
Options ParseCommandLine(const std::vector<std::string>& arguments);

extern const char* const kUsage;

}  // namespace webapihost
