// Captures what the code under test sends to syslog, formatted, instead of sending it.
#pragma once

#include <string>
#include <vector>

namespace fakes {

struct LogLine {
  int priority;
  std::string text;

  bool operator==(const LogLine& other) const {
    return priority == other.priority && text == other.text;
  }
};

std::vector<LogLine> CapturedLog();
std::vector<std::string> CapturedTexts();
void ClearLog();

}  // namespace fakes
