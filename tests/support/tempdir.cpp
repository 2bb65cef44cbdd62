#include "tempdir.h"

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <list>
#include <sstream>
#include <vector>

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/modemsim-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "cannot make a directory from " << pattern;
  }
  path_ = buffer.data();
}

// FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS removes
// symbolic links without following them.
TempDir::~TempDir() {
  ::nftw(
      path_.c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::string FileForTheProcess(const char* variable, const std::string& name) {
  // A list builds each element in place and never moves it, which a TempDir, being neither
  // copyable nor movable, requires.
  static std::list<TempDir> directories;
  std::string file = directories.emplace_back().File(name);
  ::setenv(variable, file.c_str(), 1);
  return file;
}

std::string NewFileOf(const std::string& path) {
  return path + ".new." + std::to_string(::getpid());
}

// A file that cannot be opened reads as an empty text, not as a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void ReplaceFile(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".edit";
  // The unnamed stream closes at the end of this statement, so the text is written out before the
  // rename.
  std::ofstream(fresh) << text;
  // As private as the simulator keeps it: it warns of a file that others can read.
  ASSERT_EQ(::chmod(fresh.c_str(), 0600), 0) << fresh;
  ASSERT_EQ(std::rename(fresh.c_str(), path.c_str()), 0) << path;
}
