// The lines of a library that logs as often as a client makes it (libmicrohttpd, one line for
// each connection it drops), passed on bounded: a line that comes again is counted, not repeated,
// and at most kLinesPerSecond different lines a second are passed on, the rest counted.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace webapihost {

class BoundedLog {
 public:
  static constexpr std::size_t kLinesPerSecond = 10;

  using Sink = std::function<void(const std::string& line)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // An empty sink drops every line.
  explicit BoundedLog(Sink sink, Clock clock = std::chrono::steady_clock::now);
  // Passes on what is still counted.
  ~BoundedLog();
  BoundedLog(const BoundedLog&) = delete;
  BoundedLog& operator=(const BoundedLog&) = delete;

  // Safe to call from many threads at once. The line is escaped as a log line is.
  void Add(std::string_view line);

 private:
  // Passes on what was counted since the last line passed on, if anything.
  void PassOnCounts();

  Sink sink_;
  Clock clock_;
  std::mutex mutex_;
  std::string last_;
  std::size_t repeats_ = 0;
  std::size_t leftOut_ = 0;
  std::chrono::steady_clock::time_point second_{};
  std::size_t passedThisSecond_ = 0;
};

}  // namespace webapihost
