// The log lines that module calls write while they serve a request, kept in memory with the
// request they belong to, so that a client can read why its request failed (GET /log).
#pragma once

#include <json/value.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "requestname.h"

namespace webapihost {

struct LoggedLine {
  std::uint64_t sequence;
  std::chrono::system_clock::time_point time;
  RequestName request;
  std::string text;
};

// A bounded ring: past its capacity the oldest line goes. Safe to use from many threads.
class RequestLog {
 public:
  // Enough for the lines of many failed requests, at most about 1 KiB each.
  static constexpr std::size_t kDefaultCapacity = 1000;

  explicit RequestLog(std::size_t capacity = kDefaultCapacity);

  // Keeps the line, escaped as log lines show client texts, under the next sequence number.
  void Add(const RequestName& request, std::string_view text);

  // {"last": SEQ, "lines": [{"seq", "time", "method", "id", "entry", "text"}, ...]}: the lines
  // kept whose sequence number is above `after`, oldest first; "last" is the newest number given.
  Json::Value After(std::uint64_t after) const;

 private:
  mutable std::mutex mutex_;
  std::size_t capacity_;
  std::uint64_t last_ = 0;
  std::deque<LoggedLine> lines_;
};

// While it lives, what its thread writes to syslog is also kept in `log` under `request`. Made
// where a module's method function is called, on the thread that calls it.
class RecordingScope {
 public:
  RecordingScope(RequestLog* log, const RequestName& request);
  ~RecordingScope();
  RecordingScope(const RecordingScope&) = delete;
  RecordingScope& operator=(const RecordingScope&) = delete;

 private:
  RecordingScope* outer_;
  RequestLog* log_;
  const RequestName& request_;

  friend bool IsRecording();
  friend void Record(std::string_view text);
};

// Whether this thread's syslog lines are kept now.
bool IsRecording();

// Keeps a line for this thread's request, if it has one.
void Record(std::string_view text);

}  // namespace webapihost
