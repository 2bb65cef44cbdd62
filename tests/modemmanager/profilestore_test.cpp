// The profile file of the library on ModemManager, which needs no daemon: a file that cannot be
// read is left alone, several processes keep each other's settings, a planted file is refused.
#include "profilestore.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "jsonvalues.h"
#include "syslogcapture.h"
#include "tempdir.h"

namespace mmservice {
namespace {

const std::string kKept = R"({"usb1": {"apn": "kept.apn"}})";

std::string Nested(int depth) {
  return R"({"usb1": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// What stands at the path: its type and, for a file, its bytes.
std::string Snapshot(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    return "nothing";
  }
  if (!S_ISREG(info.st_mode)) {
    return "type " + std::to_string(info.st_mode & S_IFMT);
  }
  return ReadFile(path);
}

TEST(ProfileStoreTest, LeavesAFileThatCannotBeReadAsItIsAndSaysWhy) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> make;
    bool asRootToo;
  } cases[] = {
      {"does not parse", [](const std::string& p) { ReplaceFile(p, R"({"usb1": {"apn": )"); },
       true},
      {"a member twice",
       [](const std::string& p) { ReplaceFile(p, R"({"usb1": {}, "usb1": {"apn": "x"}})"); }, true},
      {"no object", [](const std::string& p) { ReplaceFile(p, R"(["usb1"])"); }, true},
      {"too deep", [](const std::string& p) { ReplaceFile(p, Nested(100000)); }, true},
      {"one level too deep", [](const std::string& p) { ReplaceFile(p, Nested(8)); }, true},
      {"too large",
       [](const std::string& p) {
         ReplaceFile(p, R"({"usb1": {"apn": ")" + std::string(1 << 20, 'a') + R"("}})");
       },
       true},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
      {"a directory",
       [](const std::string& p) {
         ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
         ReplaceFile(p + "/inside", kKept);
       },
       true},
      {"a symlink loop",
       [](const std::string& p) { ASSERT_EQ(::symlink(p.c_str(), p.c_str()), 0); }, true},
      {"no read permission",
       [](const std::string& p) {
         ReplaceFile(p, kKept);
         ASSERT_EQ(::chmod(p.c_str(), 0), 0);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.asRootToo && ::geteuid() == 0) {
      continue;
    }
    TempDir directory;
    const std::string path = directory.File("profiles.json");
    c.make(path);
    const std::string before = Snapshot(path);
    fakes::ClearLog();
    ProfileStore store(path);
    EXPECT_EQ(store.Load("usb0"), modemservice::Profile());
    EXPECT_FALSE(store.Store("usb0", Parsed(R"({"apn": "new.apn"})")));
    EXPECT_EQ(Snapshot(path), before);
    const std::vector<std::string> log = fakes::CapturedTexts();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("taluusbmodem: SetProfile [usb0]: " + path + " ", 0), 0u) << log[0];
  }
}

// Another user's uid, to plant files as them.
constexpr uid_t kOtherUser = 65534;

const std::string kPlanted = R"({"usb0": {"apn": "planted.apn", "password": "theirs"}})";

// A folder that every user may write to, as /tmp is.
class SharedFolder {
 public:
  SharedFolder() : path_(directory_.File("shared")) {
    EXPECT_EQ(::mkdir(path_.c_str(), 0700), 0);
    EXPECT_EQ(::chmod(path_.c_str(), 01777), 0);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  TempDir directory_;
  std::string path_;
};

void Plant(const std::string& path, const std::string& text, mode_t mode, uid_t owner) {
  ReplaceFile(path, text);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
}

TEST(ProfileStoreTest, RefusesAFileOrLockPlantedInASharedFolderAndSaysWhy) {
  const uid_t self = ::geteuid();
  const struct {
    const char* what;
    std::function<void(const std::string& file, const std::string& lock)> plant;
    bool needsRoot;
    std::string planted;  // the file whose profile the store must not use
    std::string why;      // what the line says after its path
  } cases[] = {
      {"another user's file",
       [](const std::string& file, const std::string&) { Plant(file, kPlanted, 0600, kOtherUser); },
       true, "profiles.json", " cannot be read: not trusted: another user (uid 65534) owns it"},
      {"a file others may write",
       [self](const std::string& file, const std::string&) { Plant(file, kPlanted, 0666, self); },
       false, "profiles.json",
       " cannot be read: not trusted: other users may write it (mode 0666)"},
      {"a file its group may write",
       [self](const std::string& file, const std::string&) { Plant(file, kPlanted, 0620, self); },
       false, "profiles.json",
       " cannot be read: not trusted: other users may write it (mode 0620)"},
      {"a symlink to a file",
       [self](const std::string& file, const std::string&) {
         Plant(file + ".elsewhere", kPlanted, 0600, self);
         ASSERT_EQ(::symlink((file + ".elsewhere").c_str(), file.c_str()), 0);
       },
       false, "profiles.json.elsewhere", " cannot be read: not a regular file"},
      {"another user's lock",
       [self](const std::string& file, const std::string& lock) {
         Plant(file, kKept, 0600, self);
         Plant(lock, "", 0644, kOtherUser);
       },
       true, "", ".lock: not trusted: another user (uid 65534) owns it"},
      {"a lock others may write",
       [self](const std::string& file, const std::string& lock) {
         Plant(file, kKept, 0600, self);
         Plant(lock, "", 0646, self);
       },
       false, "", ".lock: not trusted: other users may write it (mode 0646)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && self != 0) {
      continue;
    }
    const SharedFolder folder;
    const std::string path = folder.File("profiles.json");
    c.plant(path, path + ".lock");
    const std::string before = Snapshot(path);
    fakes::ClearLog();
    ProfileStore store(path);
    EXPECT_NE(store.Load("usb0").apn, "planted.apn");
    EXPECT_FALSE(store.Store("usb0", Parsed(R"({"apn": "new.apn"})")));
    EXPECT_EQ(Snapshot(path), before);
    if (!c.planted.empty()) {
      EXPECT_EQ(ReadFile(folder.File(c.planted)), kPlanted);
    }
    const std::vector<std::string> log = fakes::CapturedTexts();
    EXPECT_EQ(log.size(), 1u);
    const std::string line =
        "taluusbmodem: SetProfile [usb0]: " + (c.planted.empty() ? "cannot lock " + path : path) +
        c.why;
    EXPECT_EQ(log.empty() ? "" : log[0].substr(0, line.size()), line);
  }
}

TEST(ProfileStoreTest, WarnsOnceOfAFileThatOtherUsersCanRead) {
  const struct {
    mode_t mode;
    bool warned;
  } cases[] = {{0600, false}, {0640, true}, {0604, true}, {0700, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir directory;
    const std::string path = directory.File("profiles.json");
    Plant(path, kKept, c.mode, ::geteuid());
    fakes::ClearLog();
    ProfileStore store(path);
    EXPECT_EQ(store.Load("usb1").apn, "kept.apn");
    // Read again after an edit that leaves it as open as before.
    Plant(path, R"({"usb1": {"apn": "edited.apn"}})", c.mode, ::geteuid());
    EXPECT_EQ(store.Load("usb1").apn, "edited.apn");
    const std::vector<std::string> expected = {"taluusbmodem: warning: other users can read " +
                                               path + ", which holds passwords"};
    EXPECT_EQ(fakes::CapturedTexts(), c.warned ? expected : std::vector<std::string>{});
  }
}

TEST(ProfileStoreTest, KeepsEveryStepOfAProfileAndItsPassword) {
  fakes::ClearLog();
  TempDir directory;
  const std::string path = directory.File("profiles.json");
  ProfileStore store(path);
  ASSERT_TRUE(store.Store("usb0", Parsed(R"({"apn": "first.apn", "password": "s3cret"})")));
  ASSERT_TRUE(store.Store("usb0", Parsed(R"({"username": "second", "mtu": "1400"})")));
  ASSERT_TRUE(store.Store("usb1", Parsed(R"({"apn": "other.apn"})")));
  EXPECT_FALSE(store.Store("usb0", Parsed(R"({"apn": "refused", "auth": "kerberos"})")));
  const Json::Value expected = Object({{"apn", "first.apn"},
                                       {"username", "second"},
                                       {"password", "s3cret"},
                                       {"auth", "none"},
                                       {"ip_type", "ipv4v6"},
                                       {"roaming", false},
                                       {"mtu", 1400}});
  EXPECT_EQ(modemservice::ProfileSettings(store.Load("usb0"), true), expected);
  // As another process finds it.
  ProfileStore reread(path);
  EXPECT_EQ(modemservice::ProfileSettings(reread.Load("usb0"), true), expected);
  EXPECT_EQ(reread.Load("usb1").apn, "other.apn");
  EXPECT_EQ(fakes::CapturedTexts(), std::vector<std::string>{});
}

TEST(ProfileStoreTest, ReadsWhatTheFileSaysOnceItChanged) {
  TempDir directory;
  const std::string path = directory.File("profiles.json");
  ProfileStore store(path);
  ASSERT_TRUE(store.Store("usb0", Parsed(R"({"apn": "stored.apn"})")));
  EXPECT_EQ(store.Load("usb0").apn, "stored.apn");
  ReplaceFile(path, R"({"usb0": {"apn": "by.hand"}})");
  EXPECT_EQ(store.Load("usb0").apn, "by.hand");
  ::unlink(path.c_str());
  EXPECT_EQ(store.Load("usb0"), modemservice::Profile());
  // As deep as a file may be: the file is level 1, usb1's innermost array level 8.
  ReplaceFile(path, R"({"usb0": {"apn": "deep.apn"}, "usb1": [[[[[[[]]]]]]]})");
  EXPECT_EQ(store.Load("usb0").apn, "deep.apn");
}

// What the library keeps of two processes' changes: each one's settings, of different modems or
// of one. (A "set" through the module sends the whole merged profile, so two hosts setting one
// modem can still put back what the other changed: that is the module's read and write, not
// this file's.)
TEST(ProfileStoreTest, TwoProcessesStoringAtOnceKeepEachOthersSettings) {
  constexpr int kRounds = 50;
  const struct {
    const char* what;
    const char* ids[2];
    const char* settings[2];
  } cases[] = {
      {"two modems", {"usb0", "usb1"}, {"apn", "apn"}},
      {"two settings of one modem", {"usb0", "usb0"}, {"apn", "username"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir directory;
    const std::string path = directory.File("profiles.json");
    const auto value = [&c](int child, int round) {
      return std::string(c.settings[child]) + std::to_string(child) + ".round" +
             std::to_string(round);
    };
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
      children[child] = ::fork();
      ASSERT_GE(children[child], 0);
      if (children[child] == 0) {
        ProfileStore store(path);
        int refused = 0;
        for (int round = 1; round <= kRounds; ++round) {
          refused +=
              store.Store(c.ids[child], Object({{c.settings[child], value(child, round)}})) ? 0 : 1;
        }
        std::_Exit(refused == 0 ? 0 : 1);
      }
    }
    for (const pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a change was refused";
    }
    ProfileStore store(path);
    for (int child = 0; child < 2; ++child) {
      const Json::Value stored = modemservice::ProfileSettings(store.Load(c.ids[child]), true);
      EXPECT_EQ(stored[c.settings[child]], value(child, kRounds));
    }
  }
}

TEST(ProfileStoreTest, CreatesAMissingDirectoryForItsOwnerAlone) {
  TempDir directory;
  const std::string path = directory.File("taluusbmodem") + "/profiles.json";
  ProfileStore store(path);
  ASSERT_TRUE(store.Store("usb0", Parsed(R"({"apn": "stored.apn"})")));
  struct stat info;
  ASSERT_EQ(::stat(directory.File("taluusbmodem").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ProfileStoreTest, TakesItsPathFromTheEnvironmentOrTheServiceManager) {
  const struct {
    const char* profiles;
    const char* stateDirectory;
    std::string path;
  } cases[] = {
      {"/etc/profiles.json", "/var/lib/a", "/etc/profiles.json"},
      {"", "/var/lib/a:/var/lib/b", "/var/lib/a/profiles.json"},
      {nullptr, "/run/state", "/run/state/profiles.json"},
      {nullptr, "", "/var/lib/taluusbmodem/profiles.json"},
      {nullptr, nullptr, "/var/lib/taluusbmodem/profiles.json"},
  };
  for (const auto& c : cases) {
    const auto set = [](const char* name, const char* value) {
      value != nullptr ? ::setenv(name, value, 1) : ::unsetenv(name);
    };
    set("USBMODEM_MM_PROFILES", c.profiles);
    set("STATE_DIRECTORY", c.stateDirectory);
    EXPECT_EQ(ProfileStore::DefaultPath(), c.path);
  }
}

}  // namespace
}  // namespace mmservice
