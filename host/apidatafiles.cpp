#include "apidatafiles.h"

#include <unistd.h>

namespace webapihost {

const std::vector<ApiDataFile> kApiDataFiles = {
    {"TALU.Core.Network.USBModem", "/usr/share/usbmodem/wcdma_list.json",
     USBMODEM_CATALOGUE_PACKAGE, "\"getapn\""},
};

std::vector<std::string> MissingDataFiles(const ServedMethods& table,
                                          const std::vector<ApiDataFile>& files) {
  std::vector<std::string> notices;
  const Json::Value apis = table.Describe();
  for (const ApiDataFile& file : files) {
    bool served = false;
    for (const Json::Value& api : apis) {
      served = served || api["api"].asString() == file.api;
    }
    if (served && access(file.path, R_OK) != 0) {
      notices.push_back(std::string(file.api) + " reads " + file.path +
                        ", which cannot be read: " + file.usedBy +
                        " answers an error until it is installed (package " + file.package + ")");
    }
  }
  return notices;
}

}  // namespace webapihost
