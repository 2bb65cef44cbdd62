// The JSON-RPC layer on its own: request texts in, response texts out, with a scripted dispatcher.
#include "jsonrpc.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "jsonvalues.h"

namespace {

using webapihost::CallOutcome;
using Kind = CallOutcome::Kind;

// A result that, with the request's envelope, takes just over a quarter of the answer limit.
const std::string kBigText(webapihost::kMaxAnswerSize / 4, 'x');

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// The processor time each spinning call took: on a virtual machine time taken from it by the
// hypervisor can be counted as the thread's, so a call may take more than it meant to.
std::vector<std::chrono::nanoseconds> spinTimes;

// A call that takes two fifths of the processor time that a body's batch may take.
CallOutcome Spin() {
  const std::chrono::nanoseconds started = ThreadCpuTime();
  const std::chrono::nanoseconds ends = started + webapihost::kMaxBodyCpuTime * 2 / 5;
  std::chrono::nanoseconds now = started;
  while (now < ends) {
    now = ThreadCpuTime();
  }
  spinTimes.push_back(now - started);
  return CallOutcome{Kind::kSuccess, 0, Json::Value()};
}

struct Dispatched {
  std::string method;
  Json::Value params;
};

class JsonRpc : public ::testing::Test {
 protected:
  std::string Answer(const std::string& body, const webapihost::BatchBounds& bounds = {}) {
    return webapihost::AnswerBody(
        body,
        [this](const webapihost::RequestName& request, const Json::Value& params) {
          const std::string& method = request.method;
          calls.push_back({method, params});
          if (method == "T.echo") return CallOutcome{Kind::kSuccess, 0, params};
          if (method == "T.null") return CallOutcome{Kind::kSuccess, 0, Json::Value()};
          if (method == "T.fail") return CallOutcome{Kind::kModuleError, 4300, Parsed("[1]")};
          if (method == "T.missing")
            return CallOutcome{Kind::kModuleError, 4302, Json::Value("id")};
          if (method == "T.other") return CallOutcome{Kind::kModuleError, 17, Json::Value()};
          if (method == "T.crash") return CallOutcome{Kind::kInternal, 0, Json::Value()};
          if (method == "T.big") return CallOutcome{Kind::kSuccess, 0, Json::Value(kBigText)};
          if (method == "T.oom") throw std::bad_alloc();
          if (method == "T.spin") return Spin();
          if (method == "T.wait") return Wait();
          return CallOutcome{Kind::kUnknownMethod, 0, Json::Value()};
        },
        {}, bounds);
  }

  // A call that waits, as one on a modem that does not answer, taking no processor time.
  CallOutcome Wait() {
    waits.push_back({Clock::now(), {}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waits.back().ended = Clock::now();
    return CallOutcome{Kind::kSuccess, 0, Json::Value()};
  }

  using Clock = std::chrono::steady_clock;
  struct Waited {
    Clock::time_point started, ended;
  };

  std::vector<Dispatched> calls;
  std::vector<Waited> waits;
};

struct Exchange {
  const char* name;
  std::string request;
  std::string response;  // a JSON text, or empty for no answer
};

void PrintTo(const Exchange& value, std::ostream* out) { *out << value.name; }

class JsonRpcExchanges : public JsonRpc, public ::testing::WithParamInterface<Exchange> {};

TEST_P(JsonRpcExchanges, AnswerAsTheStandardSays) {
  const std::string answer = Answer(GetParam().request);
  if (GetParam().response.empty()) {
    EXPECT_EQ(answer, "");
  } else {
    EXPECT_EQ(Parsed(answer), Parsed(GetParam().response)) << answer;
  }
}

std::string Error(int code, const char* message, const char* id = "null") {
  return R"({"jsonrpc": "2.0", "id": )" + std::string(id) + R"(, "error": {"code": )" +
         std::to_string(code) + R"(, "message": ")" + message + R"("}})";
}

std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

const std::string kEcho = R"({"jsonrpc": "2.0", "method": "T.echo", "params": {"a": 1}, "id": 1})";

INSTANTIATE_TEST_SUITE_P(
    JsonRpc, JsonRpcExchanges,
    ::testing::Values(
        Exchange{"Success", kEcho, R"({"jsonrpc": "2.0", "id": 1, "result": {"a": 1}})"},
        Exchange{"StringIdAndNoParams", R"({"jsonrpc": "2.0", "method": "T.echo", "id": "x"})",
                 R"({"jsonrpc": "2.0", "id": "x", "result": {}})"},
        Exchange{"NullIdIsARequest", R"({"jsonrpc": "2.0", "method": "T.null", "id": null})",
                 R"({"jsonrpc": "2.0", "id": null, "result": null})"},
        Exchange{"NullResultStaysNull", R"({"jsonrpc": "2.0", "method": "T.null", "id": 2})",
                 R"({"jsonrpc": "2.0", "id": 2, "result": null})"},
        Exchange{"ModuleErrorWithData", R"({"jsonrpc": "2.0", "method": "T.fail", "id": 3})",
                 R"({"jsonrpc": "2.0", "id": 3,
                     "error": {"code": 4300, "message": "Operation failed", "data": [1]}})"},
        Exchange{"MissingParameter", R"({"jsonrpc": "2.0", "method": "T.missing", "id": 4})",
                 R"({"jsonrpc": "2.0", "id": 4,
                     "error": {"code": 4302, "message": "Missing or unusable parameter", "data": "id"}})"},
        Exchange{"OtherModuleCodeWithNullData",
                 R"({"jsonrpc": "2.0", "method": "T.other", "id": 5})",
                 R"({"jsonrpc": "2.0", "id": 5,
                     "error": {"code": 17, "message": "Module error", "data": null}})"},
        Exchange{"InternalFault", R"({"jsonrpc": "2.0", "method": "T.crash", "id": 6})",
                 Error(-32603, "Internal error", "6")},
        Exchange{"UnknownMethod", R"({"jsonrpc": "2.0", "method": "T.nope", "id": 7})",
                 Error(-32601, "Method not found", "7")},
        Exchange{"ParamsArray", R"({"jsonrpc": "2.0", "method": "T.echo", "params": [1], "id": 8})",
                 Error(-32602, "Invalid params", "8")},
        Exchange{"ParamsText", R"({"jsonrpc": "2.0", "method": "T.echo", "params": "a", "id": 9})",
                 Error(-32602, "Invalid params", "9")},
        Exchange{"ParamsNull", R"({"jsonrpc": "2.0", "method": "T.echo", "params": null, "id": 9})",
                 Error(-32602, "Invalid params", "9")},
        Exchange{"NotJson", R"({"jsonrpc": "2.0", "method")", Error(-32700, "Parse error")},
        Exchange{"EmptyBody", "", Error(-32700, "Parse error")},
        Exchange{"TrailingText", kEcho + " x", Error(-32700, "Parse error")},
        Exchange{"DuplicateMember", R"({"jsonrpc": "2.0", "jsonrpc": "2.0", "method": "T.echo"})",
                 Error(-32700, "Parse error")},
        Exchange{"NestedTooDeep", "[" + Nested(100000) + "]", Error(-32700, "Parse error")},
        Exchange{"ScalarBody", "1", Error(-32600, "Invalid Request")},
        Exchange{"NoVersion", R"({"method": "T.echo", "id": 1})",
                 Error(-32600, "Invalid Request", "1")},
        Exchange{"OldVersion", R"({"jsonrpc": "1.0", "method": "T.echo", "id": 1})",
                 Error(-32600, "Invalid Request", "1")},
        Exchange{"MethodNotText", R"({"jsonrpc": "2.0", "method": 1, "id": 1})",
                 Error(-32600, "Invalid Request", "1")},
        Exchange{"IdObject", R"({"jsonrpc": "2.0", "method": "T.echo", "id": {}})",
                 Error(-32600, "Invalid Request")},
        Exchange{"InvalidNotificationIsAnswered", R"({"jsonrpc": "2.0", "method": 1})",
                 Error(-32600, "Invalid Request")},
        Exchange{"EmptyBatch", "[]", Error(-32600, "Invalid Request")},
        Exchange{"Notification", R"({"jsonrpc": "2.0", "method": "T.echo"})", ""},
        Exchange{"FailingNotification", R"({"jsonrpc": "2.0", "method": "T.nope"})", ""},
        Exchange{"NotificationWithBadParams",
                 R"({"jsonrpc": "2.0", "method": "T.echo", "params": 1})", ""},
        Exchange{"BatchOfNotifications",
                 R"([{"jsonrpc": "2.0", "method": "T.echo"}, {"jsonrpc": "2.0", "method": "T.x"}])",
                 ""},
        Exchange{"MixedBatchInOrder",
                 R"([{"jsonrpc": "2.0", "method": "T.null", "id": "a"},
                     {"jsonrpc": "2.0", "method": "T.echo"},
                     1,
                     [],
                     {"jsonrpc": "2.0", "method": "T.nope", "id": "b"}])",
                 R"([{"jsonrpc": "2.0", "id": "a", "result": null},
                     {"jsonrpc": "2.0", "id": null,
                      "error": {"code": -32600, "message": "Invalid Request"}},
                     {"jsonrpc": "2.0", "id": null,
                      "error": {"code": -32600, "message": "Invalid Request"}},
                     {"jsonrpc": "2.0", "id": "b",
                      "error": {"code": -32601, "message": "Method not found"}}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JsonRpc, DispatchesEveryCallOnceInOrderWithItsParams) {
  Answer(R"([{"jsonrpc": "2.0", "method": "T.echo", "params": {"pin": "1"}},
             {"jsonrpc": "2.0", "method": "T.null", "id": 1},
             {"jsonrpc": "2.0", "method": "T.echo", "params": [1], "id": 2},
             {"jsonrpc": "1.0", "method": "T.echo", "id": 3}])");

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "T.echo");
  EXPECT_EQ(calls[0].params, Parsed(R"({"pin": "1"})"));
  EXPECT_EQ(calls[1].method, "T.null");
  EXPECT_EQ(calls[1].params, Json::Value(Json::objectValue));
}

TEST_F(JsonRpc, AnswersAcceptedNestingAndKeepsNonAsciiText) {
  const std::string deepest = Nested(webapihost::kMaxJsonDepth - 3);
  const std::string answer = Answer(R"({"jsonrpc": "2.0", "method": "T.echo", "id": 1,
                                       "params": {"name": "Zürich", "deep": )" +
                                    deepest + "}}");
  EXPECT_EQ(Parsed(answer)["result"]["deep"], Parsed(deepest));
  EXPECT_NE(answer.find("Zürich"), std::string::npos) << answer;
}

// Compared as text: parsed, a number id that no double holds would compare equal to its nearest.
TEST_F(JsonRpc, AnswersANumberIdWithTheTextItCameAs) {
  const char* const ids[] = {
      "123456789012345678901234567890", "-0", "1.50", "1e2", "-2.5E-3", "18446744073709551616"};
  for (const char* id : ids) {
    const std::string call =
        std::string(R"({"jsonrpc": "2.0", "method": "T.null", "id": )") + id + "}";
    EXPECT_EQ(Answer(call), std::string(R"({"id":)") + id + R"(,"jsonrpc":"2.0","result":null})");
    EXPECT_EQ(Answer("[" + call + "]"),
              std::string(R"([{"id":)") + id + R"(,"jsonrpc":"2.0","result":null}])");
    const std::string failing =
        std::string(R"({"jsonrpc": "2.0", "method": "T.nope", "id": )") + id + "}";
    EXPECT_EQ(Answer(failing),
              std::string(R"({"error":{"code":-32601,"message":"Method not found"},"id":)") + id +
                  R"(,"jsonrpc":"2.0"})");
  }
  // Other ids as JSON writes them.
  EXPECT_EQ(Answer(R"({"jsonrpc": "2.0", "method": "T.null", "id": "1e2"})"),
            R"({"id":"1e2","jsonrpc":"2.0","result":null})");
}

std::string Calls(const char* method, std::size_t count, bool notifications = false) {
  std::string batch = "[";
  for (std::size_t i = 0; i < count; ++i) {
    batch += (i == 0 ? "" : ",") + std::string(R"({"jsonrpc": "2.0", "method": ")") + method +
             (notifications ? "\"}" : R"(", "id": )" + std::to_string(i) + "}");
  }
  return batch + "]";
}

TEST_F(JsonRpc, ABatchOverTheEntryLimitIsRefusedWholeAndRunsNothing) {
  const std::string atLimit = Answer(Calls("T.null", webapihost::kMaxBatchEntries));
  EXPECT_EQ(Parsed(atLimit).size(), webapihost::kMaxBatchEntries);
  calls.clear();

  const std::string over = Answer(Calls("T.null", webapihost::kMaxBatchEntries + 1));
  EXPECT_EQ(Parsed(over), Parsed(Error(-32600, "Invalid Request"))) << over;
  EXPECT_TRUE(calls.empty());
}

TEST_F(JsonRpc, ABatchIsReadNoFurtherThanItsEntryPastTheLimit) {
  // What would not parse after it is never read.
  std::string over = Calls("T.null", webapihost::kMaxBatchEntries + 1);
  over.back() = ',';
  over += std::string(1000, '"') + "[[[";
  EXPECT_EQ(Parsed(Answer(over)), Parsed(Error(-32600, "Invalid Request")));
  EXPECT_TRUE(calls.empty());
}

TEST_F(JsonRpc, ABodyOfMoreValuesThanTheLimitIsNotParsed) {
  // Six values besides the list's: the request, its four members and the list.
  const auto withValues = [](std::size_t values) {
    std::string list;
    for (std::size_t i = 0; i + 6 < values; ++i) {
      list += i == 0 ? "1" : ",1";
    }
    return R"({"jsonrpc": "2.0", "method": "T.null", "id": 1, "params": {"list": [)" + list + "]}}";
  };
  EXPECT_EQ(Parsed(Answer(withValues(webapihost::kMaxJsonValues)))["result"], Json::Value());
  EXPECT_EQ(calls.size(), 1u);
  calls.clear();
  EXPECT_EQ(Parsed(Answer(withValues(webapihost::kMaxJsonValues + 1))),
            Parsed(Error(-32700, "Parse error")));
  EXPECT_TRUE(calls.empty());
}

TEST_F(JsonRpc, AnAnswerOverTheSizeLimitIsCutOffWhereItPassesIt) {
  const std::string within = Answer(Calls("T.big", 3));
  EXPECT_EQ(Parsed(within).size(), 3u);
  calls.clear();

  // The fourth result passes the limit: nothing after it runs.
  const std::string over = Answer(Calls("T.big", 10));
  EXPECT_EQ(Parsed(over), Parsed(Error(-32000, "Answer too large"))) << over.substr(0, 200);
  EXPECT_EQ(calls.size(), 4u);

  const std::string single = Answer(R"({"jsonrpc": "2.0", "method": "T.echo", "id": 7,
                                       "params": {"text": ")" +
                                    std::string(webapihost::kMaxAnswerSize, 'y') + R"("}})");
  EXPECT_EQ(Parsed(single), Parsed(Error(-32000, "Answer too large", "7")))
      << single.substr(0, 200);
}

TEST_F(JsonRpc, ABatchOfNotificationsStopsWhereTheSameBatchOfRequestsDoes) {
  Answer(Calls("T.big", 10));
  const std::size_t requests = calls.size();
  calls.clear();
  const std::string notified = Answer(Calls("T.big", 10, true));
  EXPECT_EQ(calls.size(), requests);
  EXPECT_EQ(Parsed(notified), Parsed(Error(-32000, "Answer too large"))) << notified;
  calls.clear();
  // Small answers of notifications stay unanswered.
  EXPECT_EQ(Answer(Calls("T.null", webapihost::kMaxBatchEntries, true)), "");
  EXPECT_EQ(calls.size(), webapihost::kMaxBatchEntries);
}

TEST_F(JsonRpc, ABatchStopsPastItsProcessorTime) {
  spinTimes.clear();
  const std::string answer = Answer(Calls("T.spin", 10));
  EXPECT_EQ(Parsed(answer), Parsed(Error(-32001, "Batch over its time"))) << answer;
  // Calls go on while the batch is within its time, and the first one past it is the last.
  std::chrono::nanoseconds taken{0};
  std::size_t withinTime = 0;
  while (withinTime < spinTimes.size() && taken <= webapihost::kMaxBodyCpuTime) {
    taken += spinTimes[withinTime++];
  }
  EXPECT_EQ(calls.size(), withinTime);
}

TEST_F(JsonRpc, ABatchOfRequestsAndThenNotificationsStopsWhereTheSameBatchOfRequestsDoes) {
  Answer(Calls("T.big", 10));
  const std::size_t requests = calls.size();
  ASSERT_LT(requests, 10u);
  for (std::size_t first = 1; first < requests; ++first) {
    calls.clear();
    const std::string requested = Calls("T.big", first);
    const std::string notified = Calls("T.big", 10 - first, true);
    const std::string answer =
        Answer(requested.substr(0, requested.size() - 1) + "," + notified.substr(1));
    EXPECT_EQ(calls.size(), requests) << first << " requests first";
    EXPECT_EQ(Parsed(answer), Parsed(Error(-32000, "Answer too large"))) << answer;
  }
}

TEST_F(JsonRpc, ABatchStartsNoEntryPastItsTime) {
  const std::chrono::milliseconds budget(120);
  const std::string answer = Answer(Calls("T.wait", 10), webapihost::BatchBounds{budget, {}});
  EXPECT_EQ(Parsed(answer), Parsed(Error(-32001, "Batch over its time"))) << answer;
  ASSERT_FALSE(waits.empty()) << "the first entry always starts";
  EXPECT_LT(waits.size(), 10u);
  // Each entry after the first started while the batch was within its time.
  for (std::size_t i = 1; i < waits.size(); ++i) {
    EXPECT_LE(waits[i - 1].ended - waits.front().started, budget) << "entry " << i;
  }
}

TEST_F(JsonRpc, ABatchWhoseClientHasGoneStartsNoFurtherEntry) {
  const auto gone = [this] { return calls.size() >= 2; };
  Answer(Calls("T.null", 10), webapihost::BatchBounds{std::chrono::seconds(60), gone});
  EXPECT_EQ(calls.size(), 2u);
  calls.clear();
  // A single call is made whatever the client does: there is nothing to stop.
  Answer(R"({"jsonrpc": "2.0", "method": "T.null", "id": 1})",
         webapihost::BatchBounds{std::chrono::seconds(60), [] { return true; }});
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(JsonRpc, ADispatcherOutOfMemoryAnswersAnInternalErrorAndTheBatchGoesOn) {
  EXPECT_EQ(Parsed(Answer(R"({"jsonrpc": "2.0", "method": "T.oom", "id": 1})")),
            Parsed(Error(-32603, "Internal error", "1")));
  const std::string batch = Answer(R"([{"jsonrpc": "2.0", "method": "T.oom", "id": 1},
                                       {"jsonrpc": "2.0", "method": "T.null", "id": 2}])");
  EXPECT_EQ(Parsed(batch), Parsed("[" + Error(-32603, "Internal error", "1") +
                                  R"(, {"jsonrpc": "2.0", "id": 2, "result": null}])"));
}

}  // namespace
