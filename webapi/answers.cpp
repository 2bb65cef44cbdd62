/*
 * Fills a response with either success or an error code, along with JSON data: a parameter name or
 * the caller's value.
 */
#include "answers.h"

namespace usbmodem {

void AnswerMissingParam(TALU::APIResponse& response, const char* name) {
  response.SetError(kErrUsbmodemMissingParam, Json::Value(name));
}

void AnswerOutcome(TALU::APIResponse& response, bool succeeded, const Json::Value& data) {
  if (succeeded) {
    response.SetSuccess(data);
  } else {
    response.SetError(kErrUsbmodemFailed, data);
  }
}

}  // namespace usbmodem
