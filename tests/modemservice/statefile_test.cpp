#include "statefile.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "tempdir.h"

namespace {
// While set, every fsync of this process fails as a disk that cannot write does.
std::atomic<bool> failSync{false};
}  // namespace

// Takes the place of the C library's, which the state file's code calls.
extern "C" int fsync(int fd) {
  if (failSync) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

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

TEST(StateFileWriteTest, FailsAndKeepsTheOldFileWhenTheNewOneCannotBeSynced) {
  TempDir directory;
  const std::string path = directory.File("state.json");
  ReplaceFile(path, "old");
  StateFile file(path);
  FileVersion version;
  std::string reason;
  failSync = true;
  const bool written = file.Write("new", &version, &reason);
  failSync = false;
  EXPECT_FALSE(written);
  EXPECT_NE(reason.find(std::string("cannot write ") + NewFileOf(path) + ": " + std::strerror(EIO)),
            std::string::npos)
      << reason;
  EXPECT_EQ(ReadFile(path), "old");
  EXPECT_EQ(Entries(directory.Path()), std::set<std::string>{"state.json"});
}

TEST(StateFileReadTest, ReadsAFileOfExactlyItsBoundAndRefusesOneByteMore) {
  constexpr std::size_t kBound = 16;
  const struct {
    std::size_t size;
    bool read;
  } cases[] = {{kBound - 1, true}, {kBound, true}, {kBound + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir directory;
    const std::string path = directory.File("state.json");
    const std::string text(c.size, 'x');
    ReplaceFile(path, text);
    const StateFile file(path, kBound);
    std::string read;
    FileVersion version;
    std::string reason;
    EXPECT_EQ(file.Read(&read, &version, &reason), c.read) << reason;
    if (c.read) {
      EXPECT_EQ(read, text);
      EXPECT_TRUE(version == file.Version());
    } else {
      EXPECT_EQ(reason, "is larger than 16 bytes");
    }
  }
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
