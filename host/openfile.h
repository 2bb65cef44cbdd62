// Files opened for reading whole, whatever kind of file a path turns out to name.
#pragma once

#include <fcntl.h>

#include <optional>
#include <string>

namespace webapihost {

// Opening never waits for a FIFO's writer nor takes a terminal as the controlling one.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A file descriptor, closed with its owner; negative for none.
class OpenFile {
 public:
  explicit OpenFile(int descriptor) : descriptor_(descriptor) {}
  ~OpenFile();
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int Descriptor() const { return descriptor_; }
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

// Whether it is a regular file: a directory, FIFO or device could fail, block or never end.
bool IsRegularFile(const OpenFile& file);

// The content up to the end; nothing on a read error.
std::optional<std::string> ReadToEnd(const OpenFile& file);

}  // namespace webapihost
