#include "requestlog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "loggedid.h"

namespace webapihost {
namespace {

thread_local RecordingScope* currentScope = nullptr;

// The one escape of client texts, the module's own, so that /log shows them as syslog does.
std::string Escaped(std::string_view text) { return usbmodem::LoggedId(std::string(text)); }

// A line's ids are escaped already: escaped again, a backslash would show as two.
std::string EscapedLine(std::string_view text) { return usbmodem::LoggedLine(std::string(text)); }

// A client's id is its own text: escaped and cut like any other.
Json::Value KeptId(const Json::Value& id) {
  return id.isString() ? Json::Value(Escaped(id.asString())) : id;
}

RequestName Kept(const RequestName& request) {
  RequestName kept{Escaped(request.method), std::nullopt, request.batchEntry};
  if (request.id) {
    kept.id = KeptId(*request.id);
  }
  return kept;
}

// UTC to the millisecond, as ISO 8601 has it: 2026-12-24T17:12:20.123Z.
std::string TimeText(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(millis));
  return text;
}

Json::Value Described(const LoggedLine& line) {
  Json::Value described(Json::objectValue);
  described["seq"] = Json::UInt64(line.sequence);
  described["time"] = TimeText(line.time);
  described["method"] = line.request.method;
  if (line.request.id) {
    described["id"] = *line.request.id;
  }
  if (line.request.batchEntry) {
    described["entry"] = Json::UInt64(*line.request.batchEntry);
  }
  described["text"] = line.text;
  return described;
}

}  // namespace

RequestLog::RequestLog(std::size_t capacity) : capacity_(capacity) {}

void RequestLog::Add(const RequestName& request, std::string_view text) {
  LoggedLine line{0, std::chrono::system_clock::now(), Kept(request), EscapedLine(text)};
  const std::lock_guard<std::mutex> lock(mutex_);
  line.sequence = ++last_;
  lines_.push_back(std::move(line));
  while (lines_.size() > capacity_) {
    lines_.pop_front();
  }
}

Json::Value RequestLog::After(std::uint64_t after) const {
  Json::Value answer(Json::objectValue);
  Json::Value& lines = answer["lines"] = Json::Value(Json::arrayValue);
  const std::lock_guard<std::mutex> lock(mutex_);
  answer["last"] = Json::UInt64(last_);
  // Numbers run without gaps, so the first line wanted is found by subtraction.
  const std::uint64_t first = lines_.empty() ? last_ + 1 : lines_.front().sequence;
  for (std::uint64_t sequence = std::max(after, first - 1); sequence < last_;) {
    ++sequence;
    lines.append(Described(lines_[sequence - first]));
  }
  return answer;
}

RecordingScope::RecordingScope(RequestLog* log, const RequestName& request)
    : outer_(currentScope), log_(log), request_(request) {
  currentScope = this;
}

RecordingScope::~RecordingScope() { currentScope = outer_; }

bool IsRecording() { return currentScope != nullptr && currentScope->log_ != nullptr; }

void Record(std::string_view text) {
  if (IsRecording()) {
    currentScope->log_->Add(currentScope->request_, text);
  }
}

}  // namespace webapihost
