// The module's answers and error codes.
#pragma once

#include <json/value.h>

#include "talu/webapi.h"

namespace usbmodem {

constexpr int kErrUsbmodemFailed = 4300;
constexpr int kErrUsbmodemMissingParam = 4302;

// 4302 with the parameter's name; also for a value that the method cannot convert.
void AnswerMissingParam(TALU::APIResponse& response, const char* name);

// Success with `data`, or 4300 with the same data.
void AnswerOutcome(TALU::APIResponse& response, bool succeeded, const Json::Value& data);

}  // namespace usbmodem
