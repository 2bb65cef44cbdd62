#include "failurelog.h"

#include <syslog.h>

#include <algorithm>

#include "loggedid.h"

namespace mmservice {

namespace {

std::string Masked(std::string text, std::vector<std::string> secrets) {
  // The longest first: a PIN inside a new PIN or a PUK would leave the rest of that one shown.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& secret : secrets) {
    if (secret.empty()) {
      continue;
    }
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
      text.replace(at, secret.size(), "***");
    }
  }
  return text;
}

}  // namespace

void LogFailure(const char* function, const std::string& id, const std::string& reason,
                const std::vector<std::string>& secrets) {
  // ModemManager's message is escaped and bounded as an id is: it is not this library's text.
  const std::string why = usbmodem::LoggedId(Masked(reason, secrets));
  if (id.empty()) {
    syslog(LOG_ERR, "taluusbmodem: %s: %s", function, why.c_str());
  } else {
    syslog(LOG_ERR, "taluusbmodem: %s [%s]: %s", function, usbmodem::LoggedId(id).c_str(),
           why.c_str());
  }
}

}  // namespace mmservice
