// JSON-RPC 2.0 over any transport: a request body text in, the response text out.
#pragma once

#include <json/value.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "calloutcome.h"
#include "hostlimits.h"
#include "jsonwriter.h"
#include "requestname.h"

namespace webapihost {

// Serves one call: the request's JSON-RPC method name and id, and the parameters as a JSON
// object.
using Dispatcher = std::function<CallOutcome(const RequestName& request, Json::Value params)>;

// What ends a batch before all its entries have started, besides its answer's size and its
// processor time.
struct BatchBounds {
  // Past it no further entry starts: a batch of calls that each wait long holds its thread no
  // longer than this and one call.
  std::chrono::milliseconds time = kDefaultBatchTime;
  // Whether the client has gone, so that no one would read the answer; empty: it stays.
  std::function<bool()> clientGone;
};

// The response text for a request body: one response, a batch of them, or an empty text when
// nothing is answered (notifications only). Memory that runs out is answered as an internal
// error. Safe to call from many threads at once. The text is written into the buffer given, whose
// memory a caller may pass from answer to answer.
std::string AnswerBody(std::string_view body, const Dispatcher& dispatch, std::string buffer = {},
                       const BatchBounds& bounds = {});

// The response to one parsed request, or JSON null for a notification.
Json::Value AnswerRequest(Json::Value request, const Dispatcher& dispatch);

// Parses strict JSON no deeper than kMaxJsonDepth; false for anything else.
bool ParseJson(std::string_view body, Json::Value& value);

}  // namespace webapihost
