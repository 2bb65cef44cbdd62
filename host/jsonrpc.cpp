#include "jsonrpc.h"

#include <new>
#include <utility>

#include "strictjsonreader.h"

namespace webapihost {
namespace {

enum StandardError {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kAnswerTooLarge = -32000,  // of the range that the standard leaves to servers
};

struct ErrorText {
  int code;
  const char* message;
};

constexpr ErrorText kErrorTexts[] = {
    {kParseError, "Parse error"},
    {kInvalidRequest, "Invalid Request"},
    {kMethodNotFound, "Method not found"},
    {kInvalidParams, "Invalid params"},
    {kInternalError, "Internal error"},
    {kAnswerTooLarge, "Answer too large"},
    {4300, "Operation failed"},
    {4302, "Missing or unusable parameter"},
};

const char* MessageOf(int code) {
  for (const ErrorText& text : kErrorTexts) {
    if (text.code == code) {
      return text.message;
    }
  }
  return "Module error";
}

Json::Value ErrorResponse(const Json::Value& id, int code) {
  Json::Value response(Json::objectValue);
  response["jsonrpc"] = "2.0";
  Json::Value& error = response["error"];
  error["code"] = code;
  error["message"] = MessageOf(code);
  response["id"] = id;
  return response;
}

Json::Value ModuleErrorResponse(const Json::Value& id, int code, Json::Value data) {
  Json::Value response = ErrorResponse(id, code);
  response["error"]["data"] = std::move(data);
  return response;
}

Json::Value SuccessResponse(const Json::Value& id, Json::Value result) {
  Json::Value response(Json::objectValue);
  response["jsonrpc"] = "2.0";
  response["result"] = std::move(result);
  response["id"] = id;
  return response;
}

bool IsValidId(const Json::Value& id) { return id.isString() || id.isNumeric() || id.isNull(); }

// A call that runs out of memory fails alone, and the host goes on serving.
CallOutcome Dispatch(const Dispatcher& dispatch, const std::string& method, Json::Value params) {
  try {
    return dispatch(method, std::move(params));
  } catch (const std::bad_alloc&) {
    return CallOutcome{CallOutcome::Kind::kInternal, 0, Json::Value()};
  }
}

std::string WriteResponse(const Json::Value& response, std::string text) {
  text.reserve(256);
  if (!AppendJson(response, text, kMaxAnswerSize)) {
    return WriteJson(ErrorResponse(response["id"], kAnswerTooLarge));
  }
  return text;
}

// Each response is written as soon as it is made, so that a batch stops where its answer passes
// the limit rather than after every call.
std::string AnswerBatch(Json::Value& batch, const Dispatcher& dispatch, std::string text) {
  if (batch.empty() || batch.size() > kMaxBatchEntries) {
    return WriteJson(ErrorResponse(Json::Value(), kInvalidRequest));
  }
  text = "[";
  for (Json::Value& request : batch) {
    const Json::Value response = AnswerRequest(std::move(request), dispatch);
    if (response.isNull()) {
      continue;
    }
    if (text.size() > 1) {
      text += ',';
    }
    if (!AppendJson(response, text, kMaxAnswerSize - 1)) {
      return WriteJson(ErrorResponse(Json::Value(), kAnswerTooLarge));
    }
  }
  if (text.size() == 1) {
    return std::string();
  }
  text += ']';
  return text;
}

std::string AnswerParsed(Json::Value& parsed, const Dispatcher& dispatch, std::string text) {
  if (parsed.isArray()) {
    return AnswerBatch(parsed, dispatch, std::move(text));
  }
  const Json::Value response = AnswerRequest(std::move(parsed), dispatch);
  if (response.isNull()) {
    text.clear();
    return text;
  }
  return WriteResponse(response, std::move(text));
}

}  // namespace

bool ParseJson(std::string_view body, Json::Value& value) {
  // A scalar or other non-request top level is an invalid request, not a parse error.
  thread_local strictjson::StrictJsonReader reader(kMaxJsonDepth, strictjson::Root::kAny);
  return reader.Parse(body, &value) == strictjson::Parsed::kYes;
}

Json::Value AnswerRequest(Json::Value request, const Dispatcher& dispatch) {
  if (!request.isObject()) {
    return ErrorResponse(Json::Value(), kInvalidRequest);
  }
  const Json::Value& fields = request;
  const bool isNotification = !fields.isMember("id");
  const Json::Value id = fields["id"];
  if (!IsValidId(id)) {
    return ErrorResponse(Json::Value(), kInvalidRequest);
  }
  const Json::Value& version = fields["jsonrpc"];
  const Json::Value& method = fields["method"];
  if (!version.isString() || version.asString() != "2.0" || !method.isString()) {
    return ErrorResponse(id, kInvalidRequest);
  }
  Json::Value params(Json::objectValue);
  if (request.isMember("params")) {
    request.removeMember("params", &params);
    if (!params.isObject()) {
      return isNotification ? Json::Value() : ErrorResponse(id, kInvalidParams);
    }
  }
  CallOutcome outcome = Dispatch(dispatch, method.asString(), std::move(params));
  if (isNotification) {
    return Json::Value();
  }
  switch (outcome.kind) {
    case CallOutcome::Kind::kSuccess:
      return SuccessResponse(id, std::move(outcome.data));
    case CallOutcome::Kind::kModuleError:
      return ModuleErrorResponse(id, outcome.code, std::move(outcome.data));
    case CallOutcome::Kind::kUnknownMethod:
      return ErrorResponse(id, kMethodNotFound);
    case CallOutcome::Kind::kInternal:
      break;
  }
  return ErrorResponse(id, kInternalError);
}

std::string AnswerBody(std::string_view body, const Dispatcher& dispatch, std::string buffer) {
  buffer.clear();
  try {
    Json::Value parsed;
    if (!ParseJson(body, parsed)) {
      return WriteJson(ErrorResponse(Json::Value(), kParseError));
    }
    return AnswerParsed(parsed, dispatch, std::move(buffer));
  } catch (const std::bad_alloc&) {
    return WriteJson(ErrorResponse(Json::Value(), kInternalError));
  }
}

}  // namespace webapihost
