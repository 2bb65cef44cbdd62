// The state file on disk: reading it, replacing it in one step, and locking it against other
// processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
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

class StateFile {
 public:
  explicit StateFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  FileVersion Version() const;

  // The file's text and the version it was read from; false with the reason on failure. Anything
  // but a regular file is refused without waiting on it.
  bool Read(std::string* text, FileVersion* version, std::string* reason) const;

  // Writes a new file beside the old one and renames it over it, so that a crash at any moment
  // leaves one or the other whole. The file holds PINs and a password: mode 0600.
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
  // The threads of this process take turns at changing the file, so that they queue for the
  // file lock instead of racing each other for it.
  std::mutex turnMutex_;
  std::condition_variable turnFree_;
  bool turnTaken_ = false;
};

}  // namespace modemservice
