/*
 * Owns a file descriptor and reads what is behind it. Moving leaves -1 in the source, so one owner
 * closes the descriptor, once. IsRegularFile asks the open descriptor rather than a path, so its
 * answer is about the very file that ReadToEnd reads.
 */
#include "openfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace webapihost {

OpenFile::~OpenFile() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

OpenFile::OpenFile(OpenFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

bool IsRegularFile(const OpenFile& file) {
  struct stat status {};
  return file.IsOpen() && fstat(file.Descriptor(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::string> ReadToEnd(const OpenFile& file) {
  std::string content;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(file.Descriptor(), buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      // An empty file gives an empty string, not nullopt.
      return content;
    } else if (errno != EINTR) {
      // A read that a signal interrupted is tried again; another error drops what was read so far.
      return std::nullopt;
    }
  }
}

}  // namespace webapihost
