#include "datapathlink.h"

#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "loggedid.h"

namespace mmservice {

namespace {

std::mutex mutex;
bool chosen = false;
std::shared_ptr<const DataPath> chosenDataPath;

std::shared_ptr<const DataPath> FromEnvironment() {
  const char* setting = std::getenv("USBMODEM_MM_DATA_PATH");
  if (setting != nullptr && std::strcmp(setting, "off") == 0) {
    return nullptr;
  }
  return std::make_shared<const DataPath>(RoomDataPath());
}

}  // namespace

DataPath RoomDataPath() {
  datapath::Settings settings = datapath::Settings::FromEnvironment();
  // pppd's lines among them, which the room masks: they are not this library's text.
  settings.log = [](const std::string& line) {
    syslog(LOG_INFO, "taluusbmodem: data path: %s", usbmodem::LoggedId(line).c_str());
  };
  return {datapath::MayConfigureNetwork,
          [settings](const datapath::Request& request, datapath::Link* link) {
            return datapath::Up(request, settings, link);
          },
          [settings](const std::string& modem) { return datapath::Down(modem, settings); },
          [settings](const std::string& modem) { return datapath::Current(modem, settings); }};
}

std::shared_ptr<const DataPath> TheDataPath() {
  const std::lock_guard<std::mutex> lock(mutex);
  if (!chosen) {
    chosen = true;
    chosenDataPath = FromEnvironment();
  }
  return chosenDataPath;
}

void SayTheDataPathIsOff() {
  static std::once_flag said;
  std::call_once(said, [] {
    syslog(LOG_INFO,
           "taluusbmodem: USBMODEM_MM_DATA_PATH=off: a connect brings the bearer up alone, its "
           "data path left to another program");
  });
}

void ReplaceDataPath(std::shared_ptr<const DataPath> dataPath) {
  const std::lock_guard<std::mutex> lock(mutex);
  chosen = true;
  chosenDataPath = std::move(dataPath);
}

}  // namespace mmservice
