#include "statefile.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tempdir.h"

namespace modemservice {
namespace {

// The names in `directory`, none where it is not one. The C library's readdir of a 32-bit build
// fails on an emulator over a 64-bit file system; the standard library's does not.
std::set<std::string> Entries(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(StateFileWriteTest, FailsAndLeavesNoNewFileWhenTheRenameFails) {
  TempDir directory;
  const std::string path = directory.File("state.json");
  // A directory that is not empty cannot be renamed over, also by root.
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  ReplaceFile(path + "/kept", "kept");
  StateFile file(path);
  FileVersion version;
  std::string reason;
  EXPECT_FALSE(file.Write("{}", &version, &reason));
  EXPECT_NE(reason.find("cannot rename"), std::string::npos) << reason;
  EXPECT_EQ(Entries(directory.Path()), std::set<std::string>{"state.json"});
  EXPECT_EQ(Entries(path), std::set<std::string>{"kept"});
}

TEST(StateFileWriteTest, ReplacesTheFileWholeAndKeepsItToItsOwner) {
  TempDir directory;
  const std::string path = directory.File("state.json");
  ReplaceFile(path, "old");
  StateFile file(path);
  FileVersion version;
  std::string reason;
  ASSERT_TRUE(file.Write("new", &version, &reason)) << reason;
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(version == file.Version());
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(Entries(directory.Path()), std::set<std::string>{"state.json"});
}

}  // namespace
}  // namespace modemservice
