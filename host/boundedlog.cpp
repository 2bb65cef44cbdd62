#include "boundedlog.h"

#include <utility>

#include "loggedid.h"

namespace webapihost {

BoundedLog::BoundedLog(Sink sink, Clock clock) : sink_(std::move(sink)), clock_(std::move(clock)) {}

BoundedLog::~BoundedLog() { PassOnCounts(); }

void BoundedLog::PassOnCounts() {
  if (!sink_) {
    return;
  }
  if (repeats_ != 0) {
    sink_("the line before came " + std::to_string(repeats_) + " times more");
    repeats_ = 0;
  }
  if (leftOut_ != 0) {
    sink_(std::to_string(leftOut_) + " other lines left out");
    leftOut_ = 0;
  }
}

void BoundedLog::Add(std::string_view line) {
  if (!sink_) {
    return;
  }
  while (!line.empty() && line.back() == '\n') {
    line.remove_suffix(1);
  }
  std::string shown = usbmodem::LoggedLine(std::string(line));
  const std::lock_guard<std::mutex> lock(mutex_);
  if (shown == last_ && leftOut_ == 0) {
    ++repeats_;
    return;
  }
  const std::chrono::steady_clock::time_point now = clock_();
  if (now - second_ >= std::chrono::seconds(1)) {
    second_ = now;
    passedThisSecond_ = 0;
  }
  if (passedThisSecond_ == kLinesPerSecond) {
    ++leftOut_;
    return;
  }
  PassOnCounts();
  ++passedThisSecond_;
  sink_(shown);
  last_ = std::move(shown);
}

}  // namespace webapihost
