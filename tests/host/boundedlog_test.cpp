#include "boundedlog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using webapihost::BoundedLog;

struct Logged {
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point now{};

  BoundedLog Log() {
    return BoundedLog([this](const std::string& line) { lines.push_back(line); },
                      [this] { return now; });
  }
};

TEST(BoundedLog, CountsALineThatComesAgainInsteadOfRepeatingIt) {
  Logged logged;
  {
    BoundedLog log = logged.Log();
    for (int i = 0; i < 1000; ++i) {
      log.Add("Failed to send the response headers for `/api'\n");
    }
    EXPECT_EQ(logged.lines,
              std::vector<std::string>{"Failed to send the response headers for `/api'"});
    log.Add("another");
    log.Add("another");
  }
  EXPECT_EQ(logged.lines,
            (std::vector<std::string>{"Failed to send the response headers for `/api'",
                                      "the line before came 999 times more", "another",
                                      "the line before came 1 times more"}))
      << "what is counted when the log ends is passed on";
}

TEST(BoundedLog, PassesOnAtMostItsLinesASecondAndCountsTheRest) {
  Logged logged;
  BoundedLog log = logged.Log();
  for (int i = 0; i < 100; ++i) {
    log.Add("line " + std::to_string(i));
  }
  ASSERT_EQ(logged.lines.size(), BoundedLog::kLinesPerSecond);
  EXPECT_EQ(logged.lines.back(), "line " + std::to_string(BoundedLog::kLinesPerSecond - 1));
  logged.now += std::chrono::seconds(1);
  log.Add("a second later");
  EXPECT_EQ(logged.lines.size(), BoundedLog::kLinesPerSecond + 2);
  EXPECT_EQ(logged.lines[BoundedLog::kLinesPerSecond],
            std::to_string(100 - BoundedLog::kLinesPerSecond) + " other lines left out");
  EXPECT_EQ(logged.lines.back(), "a second later");
}

TEST(BoundedLog, EscapesWhatTheLineCarriesOfAClient) {
  Logged logged;
  BoundedLog log = logged.Log();
  log.Add("for `/api\n\x1b[2J\xff'\n");
  EXPECT_EQ(logged.lines, std::vector<std::string>{"for `/api\\n\\x1b[2J\\xff'"});
}

}  // namespace
