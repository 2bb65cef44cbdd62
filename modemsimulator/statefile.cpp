#include "statefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace modemsim {

namespace {

FileVersion VersionOf(const struct stat& info) {
  FileVersion version;
  version.exists = true;
  version.device = info.st_dev;
  version.inode = info.st_ino;
  version.size = info.st_size;
  version.modified = info.st_mtim;
  return version;
}

std::string Failure(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  // Closes now, reporting whether the close succeeded.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

bool FileVersion::operator==(const FileVersion& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec;
}

FileVersion StateFile::Version() const {
  struct stat info;
  return ::stat(path_.c_str(), &info) == 0 ? VersionOf(info) : FileVersion();
}

bool StateFile::Read(std::string* text, FileVersion* version, std::string* reason) const {
  Descriptor file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info;
  if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0) {
    *reason = Failure("cannot be read");
    *version = Version();
    return false;
  }
  *version = VersionOf(info);
  text->clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      *reason = Failure("cannot be read");
      return false;
    }
    if (n == 0) {
      return true;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
}

bool StateFile::Write(const std::string& text, FileVersion* version, std::string* reason) const {
  const std::string fresh = path_ + ".new";
  if (::unlink(fresh.c_str()) != 0 && errno != ENOENT) {
    *reason = Failure("cannot remove " + fresh);
    return false;
  }
  Descriptor file(
      ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.Get() < 0) {
    *reason = Failure("cannot create " + fresh);
    return false;
  }
  // The umask may have narrowed the mode; the file must still be readable by its owner.
  if (::fchmod(file.Get(), 0600) != 0 || !WriteAll(file.Get(), text) || ::fsync(file.Get()) != 0 ||
      !file.Close()) {
    *reason = Failure("cannot write " + fresh);
    ::unlink(fresh.c_str());
    return false;
  }
  if (::rename(fresh.c_str(), path_.c_str()) != 0) {
    *reason = Failure("cannot rename " + fresh);
    ::unlink(fresh.c_str());
    return false;
  }
  // Makes the rename itself survive a power cut.
  Descriptor directory(::open(DirectoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Get() >= 0) {
    ::fsync(directory.Get());
  }
  *version = Version();
  return true;
}

StateFile::Lock::Lock(const StateFile& file)
    : fd_(::open((file.Path() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) {
    return;
  }
  int result;
  do {
    result = ::flock(fd_, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

StateFile::Lock::~Lock() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

}  // namespace modemsim
