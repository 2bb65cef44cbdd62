// The state file on disk: reading it, replacing it in one step, and locking it against other
// processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

namespace modemservice {

// Tells one content of the file from another without reading it.
struct FileVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {0, 0};
  mode_t mode = 0;

  bool operator==(const FileVersion& other) const;
};

// Which file and lock file are taken as they are found.
enum class Trust {
  // Any the process can open: a file its user named.
  kAnyFile,
  // Only one that this process's user or root owns, that no one else may write, and that is not
  // reached through a symlink: a file in a folder that others may write to is not planted.
  kOwnFilesOnly,
};

class StateFile {
 public:
  // A file of more than `maxBytes` is one that cannot be read.
  explicit StateFile(std::string path,
                     std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                     Trust trust = Trust::kAnyFile)
      : path_(std::move(path)), maxBytes_(maxBytes), trust_(trust) {}

  const std::string& Path() const { return path_; }

  FileVersion Version() const;

  // Creates the file's directory, mode 0700, where it is missing (not its parents).
  bool MakeDirectory(std::string* reason) const;

  // The file's text and the version it was read from; false with the reason on failure. Anything
  // but a regular file is refused without waiting on it.
  bool Read(std::string* text, FileVersion* version, std::string* reason) const;

  // Writes a new file beside the old one, FILE.new.PID (this process's own), and renames it over
  // it, so that a crash at any moment leaves one or the other whole; the directory is synced too.
  // The file holds PINs and a password: mode 0600.
  bool Write(const std::string& text, FileVersion* version, std::string* reason) const;

  // Held while a change is read, made and written back: this process's turn, then an exclusive
  // flock on a lock file beside the state file. Whoever holds either delays a change by kWait at
  // most; then the lock is not held and `reason` says why.
  class Lock {
   public:
    static constexpr std::chrono::milliseconds kWait{2000};

    Lock(StateFile& file, std::string* reason);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool Held() const { return fd_ >= 0; }

   private:
    StateFile& file_;
    bool turn_ = false;
    int fd_ = -1;
  };

 private:
  std::string path_;
  std::size_t maxBytes_;
  Trust trust_;
  // The threads of this process take turns at changing the file, so that they queue for the
  // file lock instead of racing each other for it.
  std::mutex turnMutex_;
  std::condition_variable turnFree_;
  bool turnTaken_ = false;
};

}  // namespace modemservice
