// The modem work of one request, done through the modem service library.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

namespace usbmodem {

// Lives for one request. Every operation logs its failures and returns false for them.
class USBModemHandler {
 public:
  USBModemHandler();
  ~USBModemHandler();
  USBModemHandler(const USBModemHandler&) = delete;
  USBModemHandler& operator=(const USBModemHandler&) = delete;

  bool InitModemList();
  // Leaves an array in `result` on every path: on failure, the modems read before it.
  bool ListModemInfo(Json::Value& result);

  bool GetUSBModemDataById(const std::string& id, Json::Value& result);
  bool GetModemData(const std::string& id, Json::Value& result);
  bool GetSimInfoById(const std::string& id, Json::Value& result);
  bool GetSimInfo(const std::string& id, Json::Value& result);

  bool SetConnection(const std::string& id);
  bool SetDisconnection(const std::string& id);

  // Leaves `result` untouched on failure.
  bool GetAPNList(Json::Value& result);

  // Argument objects as the method functions fill them from the request.
  bool SetProfile(const Json::Value& args);
  bool UnlockSIM(const Json::Value& args);
  bool ModifyPINSetting(const Json::Value& args);
  bool UnlockPINWithPUK(const Json::Value& args);

 private:
  std::vector<std::string> modemList_;
};

}  // namespace usbmodem
