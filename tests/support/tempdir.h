// A directory of the test's own, removed with everything in it at the end.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A file in a directory that lasts as long as the process, named to a library by the environment
// variable, which the library reads at its first call.
std::string FileForTheProcess(const char* variable, const std::string& name);

std::string ReadFile(const std::string& path);
// Where a state file's change is written before it is renamed over the file: this process's own.
std::string NewFileOf(const std::string& path);
// Replaces the file in one step, as an editor that saves by renaming does; mode 0600.
void ReplaceFile(const std::string& path, const std::string& text);
