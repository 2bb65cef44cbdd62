#include "kitlibraries.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "hosterror.h"

namespace webapihost {
namespace {

struct ModemService {
  const char* name;
  const char* package;
};

const ModemService kModemServices[] = {
    {"simulator", USBMODEM_DEVHOST_PACKAGE},
    {"modemmanager", USBMODEM_MODEMMANAGER_PACKAGE},
};

std::string Names() {
  std::string names;
  for (const ModemService& service : kModemServices) {
    names += (names.empty() ? "" : " or ") + std::string(service.name);
  }
  return names;
}

}  // namespace

std::string ModemServicePath(const std::string& name) {
  for (const ModemService& service : kModemServices) {
    if (name != service.name) {
      continue;
    }
    std::error_code error;
    const std::filesystem::path host = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
      throw HostError("cannot find the host's own folder in /proc/self/exe: " + error.message());
    }
    std::string path =
        (host.parent_path() / USBMODEM_DEVKIT_FROM_HOST / name / "libtaluusbmodem.so.6")
            .lexically_normal();
    if (access(path.c_str(), F_OK) != 0) {
      std::string why = "the " + name + " modem service library is not installed: no ";
      why += path;
      why += " (package ";
      why += service.package;
      why += ")";
      throw HostError(why);
    }
    return path;
  }
  throw UsageError("--modems wants " + Names() + ", not " + name);
}

}  // namespace webapihost
