#include "jsonrpc.h"

#include <json/reader.h>

#include <memory>
#include <utility>

namespace webapihost {
namespace {

enum StandardError {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
};

struct ErrorText {
  int code;
  const char* message;
};

constexpr ErrorText kErrorTexts[] = {
    {kParseError, "Parse error"},          {kInvalidRequest, "Invalid Request"},
    {kMethodNotFound, "Method not found"}, {kInvalidParams, "Invalid params"},
    {kInternalError, "Internal error"},    {4300, "Operation failed"},
    {4302, "Missing parameter"},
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

std::unique_ptr<Json::CharReader> NewStrictReader() {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // A scalar or other non-request top level is an invalid request, not a parse error.
  builder["strictRoot"] = false;
  builder["stackLimit"] = kMaxJsonDepth;
  return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

}  // namespace

bool ParseJson(std::string_view body, Json::Value& value) {
  thread_local const std::unique_ptr<Json::CharReader> reader = NewStrictReader();
  try {
    return reader->parse(body.data(), body.data() + body.size(), &value, nullptr);
  } catch (const std::exception&) {
    // The reader throws past its depth limit.
    return false;
  }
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
  CallOutcome outcome = dispatch(method.asString(), std::move(params));
  if (isNotification) {
    return Json::Value();
  }
  switch (outcome.kind) {
    case CallOutcome::Kind::Success:
      return SuccessResponse(id, std::move(outcome.data));
    case CallOutcome::Kind::ModuleError:
      return ModuleErrorResponse(id, outcome.code, std::move(outcome.data));
    case CallOutcome::Kind::UnknownMethod:
      return ErrorResponse(id, kMethodNotFound);
    case CallOutcome::Kind::Internal:
      break;
  }
  return ErrorResponse(id, kInternalError);
}

std::string AnswerBody(std::string_view body, const Dispatcher& dispatch) {
  Json::Value parsed;
  if (!ParseJson(body, parsed)) {
    return WriteJson(ErrorResponse(Json::Value(), kParseError));
  }
  if (!parsed.isArray()) {
    const Json::Value response = AnswerRequest(std::move(parsed), dispatch);
    return response.isNull() ? std::string() : WriteJson(response);
  }
  if (parsed.empty()) {
    return WriteJson(ErrorResponse(Json::Value(), kInvalidRequest));
  }
  Json::Value responses(Json::arrayValue);
  for (Json::Value& request : parsed) {
    Json::Value response = AnswerRequest(std::move(request), dispatch);
    if (!response.isNull()) {
      responses.append(std::move(response));
    }
  }
  return responses.empty() ? std::string() : WriteJson(responses);
}

}  // namespace webapihost
