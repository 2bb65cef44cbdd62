// "list", "getapn" and "get": methods that answer with a result value that the handler fills.
#include <string>

#include "answers.h"
#include "methods.h"
#include "requestparams.h"
#include "usbmodemhandler.h"

namespace usbmodem {

namespace {

// The operation is a member pointer, so one body serves the methods that take no parameters.
// `result` goes into the answer even when the operation returns false.
void ServeResultMethod(bool (USBModemHandler::*operation)(Json::Value&),
                       TALU::APIResponse* response) {
  Json::Value result;
  USBModemHandler handler;
  const bool succeeded = (handler.*operation)(result);
  AnswerOutcome(*response, succeeded, result);
}

}  // namespace

void List(TALU::APIRequest*, TALU::APIResponse* response) {
  ServeResultMethod(&USBModemHandler::ListModemInfo, response);
}

void GetAPN(TALU::APIRequest*, TALU::APIResponse* response) {
  ServeResultMethod(&USBModemHandler::GetAPNList, response);
}

void Get(TALU::APIRequest* request, TALU::APIResponse* response) {
  // The checks run in a fixed order: id present, siminfo convertible, id convertible. If both
  // values are unconvertible, the answer names siminfo.
  Json::Value result;
  USBModemHandler handler;
  if (!HasParam(*request, "id")) {
    return AnswerMissingParam(*response, "id");
  }
  bool simInfo = false;
  // An absent siminfo keeps the default false, so GetModemData is called; a present one must
  // convert, so the string "true" is refused while true or 1 selects GetSimInfo.
  if (HasParam(*request, "siminfo") && !ReadFlag(*request, "siminfo", simInfo)) {
    return AnswerMissingParam(*response, "siminfo");
  }
  std::string id;
  if (!ReadText(*request, "id", id)) {
    return AnswerMissingParam(*response, "id");
  }
  const bool succeeded =
      simInfo ? handler.GetSimInfo(id, result) : handler.GetModemData(id, result);
  AnswerOutcome(*response, succeeded, result);
}

}  // namespace usbmodem
