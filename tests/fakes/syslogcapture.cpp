#include "syslogcapture.h"

// No <syslog.h>: these definitions take the place of the C library's, whose declarations name
// the parameters in its own reserved way.
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<fakes::LogLine>& Lines() {
  static std::vector<fakes::LogLine> lines;
  return lines;
}

void Capture(int priority, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  std::lock_guard<std::mutex> lock(LogMutex());
  Lines().push_back({priority, std::move(text)});
}

}  // namespace

namespace fakes {

std::vector<LogLine> CapturedLog() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return Lines();
}

std::vector<std::string> CapturedTexts() {
  std::vector<std::string> texts;
  for (const LogLine& line : CapturedLog()) {
    texts.push_back(line.text);
  }
  return texts;
}

void ClearLog() {
  std::lock_guard<std::mutex> lock(LogMutex());
  Lines().clear();
}

}  // namespace fakes

// Linked ahead of the C library, these take the calls of the code under test; visible, so that
// a shared library under test that the program exports them to calls them too.
#define CAPTURED __attribute__((visibility("default")))
extern "C" {

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name
CAPTURED void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Capture(priority, format, args);
  va_end(args);
}

// NOLINTNEXTLINE(readability-identifier-naming): the C library's name
CAPTURED void vsyslog(int priority, const char* format, va_list args) {
  Capture(priority, format, args);
}

// What syslog becomes in a build with _FORTIFY_SOURCE.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the C library's name
CAPTURED void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Capture(priority, format, args);
  va_end(args);
}
}
