#include "statefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

namespace modemservice {

namespace {

FileVersion VersionOf(const struct stat& info) {
  FileVersion version;
  version.exists = true;
  version.device = info.st_dev;
  version.inode = info.st_ino;
  version.size = info.st_size;
  version.modified = info.st_mtim;
  version.mode = info.st_mode;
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
  int Release() { return std::exchange(fd_, -1); }
  // Closes now, reporting whether the close succeeded.
  bool Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Why a file of `info` is not to be trusted, or "" where it is.
std::string Distrusted(const struct stat& info, Trust trust) {
  if (trust == Trust::kAnyFile) {
    return "";
  }
  if (info.st_uid != ::geteuid() && info.st_uid != 0) {
    return "not trusted: another user (uid " + std::to_string(info.st_uid) + ") owns it";
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("not trusted: other users may write it (mode ") + mode + ")";
  }
  return "";
}

// Opens `path` only if it is a regular file that `trust` takes, filling `info`; otherwise -1 and
// the reason, after `failure`. O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
// With O_CREAT, a file that is there is opened without it: where fs.protected_regular is set, a
// folder with the sticky bit refuses that of another user's file, which would hide why.
int OpenRegularFile(const std::string& path, int flags, Trust trust, struct stat* info,
                    const std::string& failure, std::string* reason) {
  if (trust == Trust::kOwnFilesOnly) {
    flags |= O_NOFOLLOW;
  }
  const int existing = (flags & ~O_CREAT) | O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), existing);
  if (fd < 0 && errno == ENOENT && (flags & O_CREAT) != 0) {
    fd = ::open(path.c_str(), flags | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0600);
    // Another process made it in between.
    if (fd < 0 && errno == EEXIST) {
      fd = ::open(path.c_str(), existing);
    }
  }
  // ELOOP: a symlink that O_NOFOLLOW does not follow; EISDIR: a directory opened to write.
  if (fd < 0 && errno != ELOOP && errno != EISDIR) {
    *reason = Failure(failure);
    return -1;
  }
  if (fd < 0 || ::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    *reason = failure + ": not a regular file";
    if (fd >= 0) {
      ::close(fd);
    }
    return -1;
  }
  const std::string distrusted = Distrusted(*info, trust);
  if (!distrusted.empty()) {
    *reason = failure + ": " + distrusted;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool FileVersion::operator==(const FileVersion& other) const {
  return exists == other.exists && device == other.device && inode == other.inode &&
         size == other.size && modified.tv_sec == other.modified.tv_sec &&
         modified.tv_nsec == other.modified.tv_nsec && mode == other.mode;
}

FileVersion StateFile::Version() const {
  struct stat info;
  return ::stat(path_.c_str(), &info) == 0 ? VersionOf(info) : FileVersion();
}

bool StateFile::MakeDirectory(std::string* reason) const {
  const std::string directory = DirectoryOf(path_);
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
    *reason = Failure("cannot create " + directory);
    return false;
  }
  return true;
}

bool StateFile::Read(std::string* text, FileVersion* version, std::string* reason) const {
  struct stat info;
  Descriptor file(OpenRegularFile(path_, O_RDONLY, trust_, &info, "cannot be read", reason));
  if (file.Get() < 0) {
    *version = Version();
    return false;
  }
  *version = VersionOf(info);
  const auto tooLarge = [this] { return "is larger than " + std::to_string(maxBytes_) + " bytes"; };
  if (static_cast<std::size_t>(info.st_size) > maxBytes_) {
    *reason = tooLarge();
    return false;
  }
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
    // It may have grown since it was measured.
    if (static_cast<std::size_t>(n) > maxBytes_ - text->size()) {
      *reason = tooLarge();
      return false;
    }
    text->append(buffer, static_cast<size_t>(n));
  }
}

bool StateFile::Write(const std::string& text, FileVersion* version, std::string* reason) const {
  // This process's own: two processes never write one new file, whatever their locks.
  const std::string fresh = path_ + ".new." + std::to_string(::getpid());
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
  // The umask may have narrowed the mode; the file must still be readable by its owner. The
  // version is taken from the file itself: the path may already show someone else's.
  struct stat info;
  if (::fchmod(file.Get(), 0600) != 0 || !WriteAll(file.Get(), text) || ::fsync(file.Get()) != 0 ||
      ::fstat(file.Get(), &info) != 0 || !file.Close()) {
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
  *version = VersionOf(info);
  return true;
}

StateFile::Lock::Lock(StateFile& file, std::string* reason) : file_(file) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  const std::string path = file.Path() + ".lock";
  {
    std::unique_lock<std::mutex> lock(file.turnMutex_);
    turn_ = file.turnFree_.wait_until(lock, deadline, [&file] { return !file.turnTaken_; });
    if (!turn_) {
      *reason = "cannot lock " + path + ": this process's other changes held it for " +
                std::to_string(kWait.count()) + " ms";
      return;
    }
    file.turnTaken_ = true;
  }
  struct stat info;
  Descriptor lockFile(OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, file.trust_, &info,
                                      "cannot lock " + path, reason));
  if (lockFile.Get() < 0) {
    return;
  }
  // Polled, as flock cannot wait for a limited time; every millisecond, so that a waiter does not
  // miss the moment another process lets go between two of its changes.
  while (::flock(lockFile.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *reason = Failure("cannot lock " + path);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *reason = "cannot lock " + path + ": still locked elsewhere after " +
                std::to_string(kWait.count()) + " ms";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  fd_ = lockFile.Release();
}

StateFile::Lock::~Lock() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  if (turn_) {
    {
      std::lock_guard<std::mutex> lock(file_.turnMutex_);
      file_.turnTaken_ = false;
    }
    file_.turnFree_.notify_one();
  }
}

}  // namespace modemservice
