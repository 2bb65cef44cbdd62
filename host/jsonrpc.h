// JSON-RPC 2.0 over any transport: a request body text in, the response text out.
#pragma once

#include <json/value.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "jsonwriter.h"
#include "methodcall.h"

namespace webapihost {

// Serves one call: the JSON-RPC method name and the parameters as a JSON object.
using Dispatcher = std::function<CallOutcome(const std::string& method, Json::Value params)>;

// Bodies nested deeper than this do not parse.
constexpr unsigned kMaxJsonDepth = 64;

// A batch of more requests is refused whole, none of them run.
constexpr std::size_t kMaxBatchEntries = 100;

// The most text that one body's answer may take: eight times the whole APN catalogue. Past it
// the answer is an error, and no more requests of the batch run. A notification counts as if
// its answer were sent.
constexpr std::size_t kMaxAnswerSize = 2 << 20;

// The processor time that one body's batch may take: no more of its requests start past it.
constexpr std::chrono::milliseconds kMaxBodyCpuTime(1000);

// The response text for a request body: one response, a batch of them, or an empty text when
// nothing is answered (notifications only). Memory that runs out is answered as an internal
// error. Safe to call from many threads at once. The text is written into the buffer given, whose
// memory a caller may pass from answer to answer.
std::string AnswerBody(std::string_view body, const Dispatcher& dispatch, std::string buffer = {});

// The response to one parsed request, or JSON null for a notification.
Json::Value AnswerRequest(Json::Value request, const Dispatcher& dispatch);

// Parses strict JSON no deeper than kMaxJsonDepth; false for anything else.
bool ParseJson(std::string_view body, Json::Value& value);

}  // namespace webapihost
