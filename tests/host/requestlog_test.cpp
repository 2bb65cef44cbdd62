#include "requestlog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using webapihost::RecordingScope;
using webapihost::RequestLog;
using webapihost::RequestName;

RequestName Named(const char* method, Json::Value id) {
  return RequestName{method, std::move(id), std::nullopt};
}

std::vector<std::uint64_t> Sequences(const Json::Value& answer) {
  std::vector<std::uint64_t> sequences;
  for (const Json::Value& line : answer["lines"]) {
    sequences.push_back(line["seq"].asUInt64());
  }
  return sequences;
}

TEST(RequestLog, KeepsTheNewestLinesNumberedWithoutGapsAndServesThoseAfterANumber) {
  RequestLog log(3);
  EXPECT_EQ(log.After(0)["last"].asUInt64(), 0u);
  EXPECT_TRUE(log.After(0)["lines"].empty());
  for (int i = 1; i <= 5; ++i) {
    log.Add(Named("T.m", i), "line " + std::to_string(i));
  }
  const struct {
    std::uint64_t after;
    std::vector<std::uint64_t> sequences;
  } cases[] = {
      {0, {3, 4, 5}},
      {1, {3, 4, 5}},  // 2 went with the first: the ring holds three
      {3, {4, 5}},
      {4, {5}},
      {5, {}},
      {6, {}},
      {std::numeric_limits<std::uint64_t>::max(), {}},
  };
  for (const auto& test : cases) {
    const Json::Value answer = log.After(test.after);
    EXPECT_EQ(Sequences(answer), test.sequences) << "after " << test.after;
    EXPECT_EQ(answer["last"].asUInt64(), 5u);
  }
  EXPECT_EQ(log.After(3)["lines"][0]["text"], "line 4");
  EXPECT_EQ(log.After(3)["lines"][0]["id"], 4);
}

TEST(RequestLog, NamesTheRequestOfEachLineAndEscapesTheClientsTexts) {
  RequestLog log;
  // The line's id is escaped already, as the module logs it; the raw escape is the line's own.
  log.Add(RequestName{"T.m", Json::Value("a\nb"), std::size_t{2}}, "x [a\\nb]\x1b[2J");
  log.Add(RequestName{"T.n", std::nullopt, std::nullopt}, std::string(300, 'y'));
  log.Add(RequestName{"T.o", std::nullopt, std::nullopt}, std::string(1100, 'z'));
  log.Add(RequestName{"T.p", std::nullopt, std::nullopt}, std::string(1023, 'w') + "\xc3\xa9");
  log.Add(RequestName{"T.q", std::nullopt, std::nullopt}, "\xc3\xa9\r\x7f\xc2\x9b\\");
  log.Add(RequestName{"T.r\u202e", Json::Value("\xff\xfe\u2028"), std::nullopt},
          "usb0\u202e1bsu \xc0\xaf\u2029");
  const Json::Value lines = log.After(0)["lines"];

  EXPECT_EQ(lines[0]["method"], "T.m");
  EXPECT_EQ(lines[0]["id"], "a\\nb");
  EXPECT_EQ(lines[0]["entry"].asUInt64(), 2u);
  EXPECT_EQ(lines[0]["text"], "x [a\\nb]\\x1b[2J");
  EXPECT_FALSE(lines[1].isMember("id")) << "a notification has none";
  EXPECT_FALSE(lines[1].isMember("entry")) << "not in a batch";
  EXPECT_EQ(lines[1]["text"], std::string(300, 'y')) << "an id's bound is no line's";
  EXPECT_EQ(lines[2]["text"], std::string(1024, 'z') + "...[1100 bytes]");
  EXPECT_EQ(lines[3]["text"], std::string(1023, 'w') + "...[1025 bytes]")
      << "cut at the start of a character";
  EXPECT_EQ(lines[4]["text"], "\xc3\xa9\\r\\x7f\\u009b\\");
  // A line turned around, broken, or not UTF-8 by what a client sent.
  EXPECT_EQ(lines[5]["method"], "T.r\\u202e");
  EXPECT_EQ(lines[5]["id"], "\\xff\\xfe\\u2028");
  EXPECT_EQ(lines[5]["text"], "usb0\\u202e1bsu \\xc0\\xaf\\u2029");
  // ISO 8601 in UTC to the millisecond: 2026-12-24T17:12:20.123Z
  EXPECT_EQ(lines[0]["time"].asString().size(), 24u);
  EXPECT_EQ(lines[0]["time"].asString().back(), 'Z');
}

// The method is the client's text as much as its id is: a name that moves the cursor or ends a
// line shows escaped.
TEST(RequestLog, EscapesTheMethodNameAsTheClientsText) {
  RequestLog log;
  const struct {
    std::string method;
    std::string kept;
  } cases[] = {
      {"T.m\n\x1b[2J", "T.m\\n\\x1b[2J"},
      {"T.m\\n", "T.m\\\\n"},
  };
  for (const auto& c : cases) {
    log.Add(RequestName{c.method, std::nullopt, std::nullopt}, "a line");
  }
  const Json::Value lines = log.After(0)["lines"];
  ASSERT_EQ(lines.size(), std::size(cases));
  for (Json::ArrayIndex i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["method"].asString(), cases[i].kept) << i;
  }
}

TEST(RecordingScope, KeepsOnlyTheLinesOfItsThreadWhileItLives) {
  RequestLog log;
  webapihost::Record("before any request");
  {
    const RequestName outer = Named("T.outer", 1);
    const RecordingScope recording(&log, outer);
    webapihost::Record("of the outer request");
    std::thread([] { webapihost::Record("of another thread, in no request"); }).join();
    {
      const RequestName inner = Named("T.inner", 2);
      const RecordingScope nested(&log, inner);
      webapihost::Record("of the inner request");
    }
    webapihost::Record("of the outer request again");
    {
      const RequestName unkeptRequest = Named("T.call", 3);
      const RecordingScope unkept(nullptr, unkeptRequest);
      EXPECT_FALSE(webapihost::IsRecording());
      webapihost::Record("of a request whose lines are not kept");
    }
  }
  webapihost::Record("after the request");
  EXPECT_FALSE(webapihost::IsRecording());

  std::vector<std::string> kept;
  const Json::Value answer = log.After(0);
  for (const Json::Value& line : answer["lines"]) {
    kept.push_back(line["method"].asString() + ": " + line["text"].asString());
  }
  EXPECT_EQ(kept, (std::vector<std::string>{"T.outer: of the outer request",
                                            "T.inner: of the inner request",
                                            "T.outer: of the outer request again"}));
}

TEST(RecordingScope, ManyThreadsAtOnceEachKeepTheirOwnLinesUnderNumbersGivenOnce) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  RequestLog log(std::size_t{kThreads} * kLines);
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&log, thread] {
      const RequestName request = Named("T.m", thread);
      const RecordingScope recording(&log, request);
      for (int i = 0; i < kLines; ++i) {
        webapihost::Record("from " + std::to_string(thread));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const Json::Value answer = log.After(0);
  ASSERT_EQ(answer["lines"].size(), static_cast<unsigned>(kThreads * kLines));
  std::uint64_t expected = 1;
  std::vector<int> perThread(kThreads);
  for (const Json::Value& line : answer["lines"]) {
    EXPECT_EQ(line["seq"].asUInt64(), expected++);
    EXPECT_EQ(line["text"].asString(), "from " + std::to_string(line["id"].asInt()));
    ++perThread.at(line["id"].asUInt());
  }
  EXPECT_EQ(perThread, std::vector<int>(kThreads, kLines));
}

}  // namespace
