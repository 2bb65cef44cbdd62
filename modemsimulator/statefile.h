// The state file on disk: reading it, replacing it in one step, and locking it against other
// processes.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <utility>

namespace modemsim {

// Tells one content of the file from another without reading it.
struct FileVersion {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {0, 0};

  bool operator==(const FileVersion& other) const;
  bool operator!=(const FileVersion& other) const { return !(*this == other); }
};

class StateFile {
 public:
  explicit StateFile(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }

  FileVersion Version() const;

  // The file's text and the version it was read from; false with the reason on failure.
  bool Read(std::string* text, FileVersion* version, std::string* reason) const;

  // Writes a new file beside the old one and renames it over it, so that a crash at any moment
  // leaves one or the other whole. The file holds PINs and a password: mode 0600.
  bool Write(const std::string& text, FileVersion* version, std::string* reason) const;

  // An exclusive lock on a lock file beside the state file, held while a change is read, made
  // and written back.
  class Lock {
   public:
    explicit Lock(const StateFile& file);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    bool Held() const { return fd_ >= 0; }

   private:
    int fd_;
  };

 private:
  std::string path_;
};

}  // namespace modemsim
