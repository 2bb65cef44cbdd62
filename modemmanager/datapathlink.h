// The data path that a connect brings up after its bearer, as this library reaches it: the data
// path room's functions with their settings from the environment, none where
// USBMODEM_MM_DATA_PATH=off leaves the data path to another program, or another one a test puts
// in its place.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "datapath.h"

namespace mmservice {

struct DataPath {
  std::function<datapath::Outcome()> mayConfigureNetwork;
  std::function<datapath::Outcome(const datapath::Request&, datapath::Link*)> up;
  std::function<datapath::Outcome(const std::string& modem)> down;
  std::function<std::optional<datapath::Link>(const std::string& modem)> current;
};

// The data path room's, with its log lines in syslog as the library's.
DataPath RoomDataPath();

// The process's: null where USBMODEM_MM_DATA_PATH is "off", else the room's.
std::shared_ptr<const DataPath> TheDataPath();

// Tells once per process in the log that a connect brings the bearer up alone.
void SayTheDataPathIsOff();

// Puts `dataPath` (null: none) in the place of the process's.
void ReplaceDataPath(std::shared_ptr<const DataPath> dataPath);

}  // namespace mmservice
