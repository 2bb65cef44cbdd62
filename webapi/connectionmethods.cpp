// "connect" and "disconnect": one modem id in, no data out.
#include <string>

#include "answers.h"
#include "methods.h"
#include "requestparams.h"
#include "usbmodemhandler.h"

namespace usbmodem {

namespace {

// Presence is tested before reading because an absent parameter would read as JSON null, which
// converts to an empty string, and the operation would then run without an id. A value with no
// text form, such as an array, gets the same answer as a missing one.
void ServeConnectionMethod(bool (USBModemHandler::*operation)(const std::string&),
                           TALU::APIRequest* request, TALU::APIResponse* response) {
  USBModemHandler handler;
  std::string id;
  if (!HasParam(*request, "id") || !ReadText(*request, "id", id)) {
    return AnswerMissingParam(*response, "id");
  }
  const bool succeeded = (handler.*operation)(id);
  AnswerOutcome(*response, succeeded, Json::Value());
}

}  // namespace

void Connect(TALU::APIRequest* request, TALU::APIResponse* response) {
  ServeConnectionMethod(&USBModemHandler::SetConnection, request, response);
}

void Disconnect(TALU::APIRequest* request, TALU::APIResponse* response) {
  ServeConnectionMethod(&USBModemHandler::SetDisconnection, request, response);
}

}  // namespace usbmodem
