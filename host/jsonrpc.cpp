#include "jsonrpc.h"

#include <time.h>

#include <new>
#include <optional>
#include <utility>

#include "jsonsize.h"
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
  kTooMuchWork = -32001,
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
    {kTooMuchWork, "Batch over its time"},
    {4300, "Operation failed"},
    {4302, "Missing or unusable parameter"},
};

// Codes that are not in the table get the general text: 4300 gives "Operation failed", 4301 gives
// "Module error".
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

// A missing id reads as null and passes too, so AnswerRequest uses isMember to tell it from an
// explicit null, which does get an answer.
bool IsValidId(const Json::Value& id) { return id.isString() || id.isNumeric() || id.isNull(); }

// The response to one parsed request, made for a notification too; a request that is not one
// is answered, with or without an id. `batchEntry`: the request's place in its batch, if it came
// in one.
Json::Value Respond(Json::Value request, const Dispatcher& dispatch,
                    std::optional<std::size_t> batchEntry, bool& isNotification) {
  if (!request.isObject()) {
    return ErrorResponse(Json::Value(), kInvalidRequest);
  }
  const Json::Value& fields = request;
  const bool hasId = fields.isMember("id");
  const Json::Value id = fields["id"];
  if (!IsValidId(id)) {
    return ErrorResponse(Json::Value(), kInvalidRequest);
  }
  const Json::Value& version = fields["jsonrpc"];
  const Json::Value& method = fields["method"];
  if (!version.isString() || version.asString() != "2.0" || !method.isString()) {
    return ErrorResponse(id, kInvalidRequest);
  }
  isNotification = !hasId;
  Json::Value params(Json::objectValue);
  if (request.isMember("params")) {
    request.removeMember("params", &params);
    if (!params.isObject()) {
      return ErrorResponse(id, kInvalidParams);
    }
  }
  RequestName name{method.asString(), std::nullopt, batchEntry};
  if (!isNotification) {
    name.id = id;
  }
  CallOutcome outcome{CallOutcome::Kind::kInternal, 0, Json::Value()};
  // A call that runs out of memory fails alone, and the host goes on serving.
  try {
    outcome = dispatch(name, std::move(params));
  } catch (const std::bad_alloc&) {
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

// The text that a number id came as in the body, where the parser noted it; empty otherwise.
std::string_view NumberText(const Json::Value& id, std::string_view body) {
  const auto start = static_cast<std::size_t>(id.getOffsetStart());
  const auto limit = static_cast<std::size_t>(id.getOffsetLimit());
  if (!id.isNumeric() || start >= limit || limit > body.size()) {
    return {};
  }
  return body.substr(start, limit - start);
}

// Appends the response's text, its id as it came: the standard has the same value answered,
// and a number that no double holds (123456789012345678901234567890) would come back changed.
bool AppendResponse(const Json::Value& response, std::string_view body, std::string& text,
                    std::size_t maxSize) {
  const std::string_view idText = NumberText(response["id"], body);
  if (idText.empty()) {
    return AppendJson(response, text, maxSize);
  }
  text += '{';
  for (auto member = response.begin(); member != response.end(); ++member) {
    if (member != response.begin()) {
      text += ',';
    }
    AppendJson(Json::Value(member.name()), text);
    text += ':';
    if (member.name() == "id") {
      text += idText;
    } else if (!AppendJson(*member, text, maxSize)) {
      return false;
    }
  }
  text += '}';
  return text.size() <= maxSize;
}

std::string WriteResponse(const Json::Value& response, std::string_view body, std::string text) {
  text.clear();
  text.reserve(256);
  if (!AppendResponse(response, body, text, kMaxAnswerSize)) {
    text.clear();
    AppendResponse(ErrorResponse(response["id"], kAnswerTooLarge), body, text, kMaxAnswerSize);
  }
  return text;
}

// What is left of the answer limit, less the closing bracket, once this much is taken.
std::size_t Remaining(std::size_t taken) {
  return taken < kMaxAnswerSize - 1 ? kMaxAnswerSize - 1 - taken : 0;
}

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Whether the batch may start its next entry: within its processor time and its time, and its
// client still there.
class BatchClock {
 public:
  explicit BatchClock(const BatchBounds& bounds) : bounds_(bounds) {}

  bool MayGoOn() const {
    return ThreadCpuTime() - cpuStarted_ <= kMaxBodyCpuTime &&
           std::chrono::steady_clock::now() - started_ <= bounds_.time &&
           !(bounds_.clientGone && bounds_.clientGone());
  }

 private:
  const BatchBounds& bounds_;
  const std::chrono::nanoseconds cpuStarted_ = ThreadCpuTime();
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Each response is written as soon as it is made, so that a batch stops where its answer passes
// the limit rather than after every call. A notification's response is written and dropped: a
// batch of notifications does no more work than the same batch of requests.
std::string AnswerBatch(Json::Value& batch, std::string_view body, const Dispatcher& dispatch,
                        std::string text, const BatchBounds& bounds) {
  if (batch.empty()) {
    return WriteJson(ErrorResponse(Json::Value(), kInvalidRequest));
  }
  const BatchClock clock(bounds);
  text = "[";
  std::string dropped;
  std::size_t droppedSize = 0;
  std::size_t entry = 0;
  for (Json::Value& request : batch) {
    if (entry != 0 && !clock.MayGoOn()) {
      return WriteJson(ErrorResponse(Json::Value(), kTooMuchWork));
    }
    bool isNotification = false;
    const Json::Value response = Respond(std::move(request), dispatch, entry++, isNotification);
    if (isNotification) {
      dropped.clear();
      if (!AppendResponse(response, body, dropped, Remaining(text.size() + droppedSize))) {
        return WriteJson(ErrorResponse(Json::Value(), kAnswerTooLarge));
      }
      droppedSize += dropped.size() + 1;  // with its comma
      continue;
    }
    if (text.size() > 1) {
      text += ',';
    }
    if (!AppendResponse(response, body, text, Remaining(droppedSize))) {
      return WriteJson(ErrorResponse(Json::Value(), kAnswerTooLarge));
    }
  }
  if (text.size() == 1) {
    return std::string();
  }
  text += ']';
  return text;
}

}  // namespace

// Each thread keeps its own reader between calls, so parsing needs no lock.
bool ParseJson(std::string_view body, Json::Value& value) {
  // A scalar or other non-request top level is an invalid request, not a parse error.
  thread_local strictjson::StrictJsonReader reader(kMaxJsonDepth, strictjson::Root::kAny);
  return reader.Parse(body, &value) == strictjson::Parsed::kYes;
}

Json::Value AnswerRequest(Json::Value request, const Dispatcher& dispatch) {
  bool isNotification = false;
  Json::Value response = Respond(std::move(request), dispatch, std::nullopt, isNotification);
  if (isNotification) {
    return Json::Value();
  }
  return response;
}

std::string AnswerBody(std::string_view body, const Dispatcher& dispatch, std::string buffer,
                       const BatchBounds& bounds) {
  buffer.clear();
  try {
    // Counted before it is parsed: a batch stops being read at its entry past the limit, none of
    // it run, and a body of more values than the limit is not parsed at all.
    const strictjson::JsonSize size =
        strictjson::MeasureJson(body, kMaxJsonValues, kMaxBatchEntries);
    if (size.topEntries > kMaxBatchEntries) {
      return WriteJson(ErrorResponse(Json::Value(), kInvalidRequest));
    }
    Json::Value parsed;
    if (size.values > kMaxJsonValues || !ParseJson(body, parsed)) {
      return WriteJson(ErrorResponse(Json::Value(), kParseError));
    }
    if (parsed.isArray()) {
      return AnswerBatch(parsed, body, dispatch, std::move(buffer), bounds);
    }
    bool isNotification = false;
    const Json::Value response = Respond(std::move(parsed), dispatch, std::nullopt, isNotification);
    return isNotification ? std::move(buffer) : WriteResponse(response, body, std::move(buffer));
  } catch (const std::bad_alloc&) {
    return WriteJson(ErrorResponse(Json::Value(), kInternalError));
  }
}

}  // namespace webapihost
