#include "datapath.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace datapath {

Settings Settings::FromEnvironment() {
  Settings settings;
  const char* directory = std::getenv("USBMODEM_DATA_PATH_DIR");
  settings.runtimeDirectory =
      directory != nullptr && *directory != '\0' ? directory : "/run/usbmodem-datapath";
  const char* path = std::getenv("PATH");
  settings.toolPath = std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin";
  settings.log = [](const std::string&) {};
  return settings;
}

Outcome MayConfigureNetwork() {
  // Root without CAP_NET_ADMIN cannot configure the network either: the capability decides.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, data) != 0) {
    return {"the process's capabilities cannot be read"};
  }
  if ((data[CAP_NET_ADMIN / 32].effective & (1U << (CAP_NET_ADMIN % 32))) == 0) {
    return {"no right to configure the network: the host runs neither as root nor with "
            "CAP_NET_ADMIN"};
  }
  return {};
}

Outcome Up(const Request&, const Settings&, Link*) { return {"the data path is not built yet"}; }

Outcome Down(const std::string&, const Settings&) { return {}; }

std::optional<Link> Current(const std::string&, const Settings&) { return std::nullopt; }

}  // namespace datapath
