// "set", "unlocksim", "modifypin" and "unlockpuk": parameters copied into an argument object for
// one handler operation, no data out.
#include <iterator>

#include "answers.h"
#include "methods.h"
#include "requestparams.h"
#include "usbmodemhandler.h"

namespace usbmodem {

namespace {

// Describes one web method as two half-open parameter ranges and the handler operation that takes
// the collected arguments. A method without optional parameters has null for both ends, so the
// loop over them runs zero times.
struct ArgumentMethod {
  const Param* required;
  const Param* requiredEnd;
  const Param* optional;
  const Param* optionalEnd;
  bool (USBModemHandler::*operation)(const Json::Value& args);
};

const Param kSetRequired[] = {{"id", ParamKind::kText}, {"profile", ParamKind::kText}};
const Param kUnlockSimRequired[] = {{"id", ParamKind::kText}, {"pin_current", ParamKind::kText}};
// The names must match the members that the handler operation looks up, since they become the keys
// of its argument object.
const Param kModifyPinRequired[] = {{"id", ParamKind::kText},
                                    {"pin_current", ParamKind::kText},
                                    {"pin_protected", ParamKind::kFlag}};
// Optional because ModifyPINSetting reads them only when protection is being turned on.
const Param kModifyPinOptional[] = {{"pin_new", ParamKind::kText},
                                    {"pin_confirm", ParamKind::kText}};
const Param kUnlockPukRequired[] = {{"id", ParamKind::kText},
                                    {"puk", ParamKind::kText},
                                    {"pin_new", ParamKind::kText},
                                    {"pin_confirm", ParamKind::kText}};

const ArgumentMethod kSet = {std::begin(kSetRequired), std::end(kSetRequired), nullptr, nullptr,
                             &USBModemHandler::SetProfile};
const ArgumentMethod kUnlockSim = {std::begin(kUnlockSimRequired), std::end(kUnlockSimRequired),
                                   nullptr, nullptr, &USBModemHandler::UnlockSIM};
const ArgumentMethod kModifyPin = {std::begin(kModifyPinRequired), std::end(kModifyPinRequired),
                                   std::begin(kModifyPinOptional), std::end(kModifyPinOptional),
                                   &USBModemHandler::ModifyPINSetting};
const ArgumentMethod kUnlockPuk = {std::begin(kUnlockPukRequired), std::end(kUnlockPukRequired),
                                   nullptr, nullptr, &USBModemHandler::UnlockPINWithPUK};

// Runs the operation only after the parameters have been collected; each earlier return has
// already filled in the response.
void ServeArgumentMethod(const ArgumentMethod& method, TALU::APIRequest* request,
                         TALU::APIResponse* response) {
  Json::Value args;
  USBModemHandler handler;
  // Presence is checked for the whole range before any value is converted. If "unlocksim" gets an
  // id that cannot be converted and no pin_current, the answer names pin_current.
  if (const char* missing = FirstMissingParam(*request, method.required, method.requiredEnd)) {
    return AnswerMissingParam(*response, missing);
  }
  for (const Param* param = method.required; param != method.requiredEnd; ++param) {
    if (!CopyParam(*request, *param, args)) {
      return AnswerMissingParam(*response, param->name);
    }
  }
  // An absent optional parameter is left out of args rather than stored as empty, because
  // ModifyPINSetting uses isMember to see whether pin_new was given. One that is present but
  // cannot be converted still ends the request.
  for (const Param* param = method.optional; param != method.optionalEnd; ++param) {
    if (HasParam(*request, param->name) && !CopyParam(*request, *param, args)) {
      return AnswerMissingParam(*response, param->name);
    }
  }
  const bool succeeded = (handler.*method.operation)(args);
  // The data is null either way, so a failed operation answers with its code alone and the reason
  // is found only in the system log.
  AnswerOutcome(*response, succeeded, Json::Value());
}

}  // namespace

void Set(TALU::APIRequest* request, TALU::APIResponse* response) {
  ServeArgumentMethod(kSet, request, response);
}

void UnlockSIM(TALU::APIRequest* request, TALU::APIResponse* response) {
  ServeArgumentMethod(kUnlockSim, request, response);
}

void ModyfiPIN(TALU::APIRequest* request, TALU::APIResponse* response) {
  ServeArgumentMethod(kModifyPin, request, response);
}

void UnlockPUK(TALU::APIRequest* request, TALU::APIResponse* response) {
  ServeArgumentMethod(kUnlockPuk, request, response);
}

}  // namespace usbmodem
