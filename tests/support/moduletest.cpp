/*
 * Turns the captured syslog lines into plain texts that tests can compare, in the order they were
 * logged.
 */
#include "moduletest.h"

#include <syslog.h>

#include <regex>

std::vector<std::string> ModuleTest::HandlerLog() {
  static const std::regex prefix(R"(^usbmodemhandler\.cpp:[1-9][0-9]* )");
  std::vector<std::string> texts;
  for (const fakes::LogLine& line : fakes::CapturedLog()) {
    std::smatch match;
    if (line.priority != LOG_ERR) {
      texts.push_back("priority " + std::to_string(line.priority) + ": " + line.text);
    } else if (std::regex_search(line.text, match, prefix)) {
      // Keeps only what follows the matched prefix, so expected texts survive edits that move the
      // logging statement.
      texts.push_back(match.suffix());
    } else {
      texts.push_back("no prefix: " + line.text);
    }
  }
  return texts;
}
