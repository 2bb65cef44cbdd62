// The state file and its lock against whatever else can reach them: a process that keeps the lock,
// a FIFO, a directory or a symlink where a file belongs, a file that other users can read.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "jsonvalues.h"
#include "simstatus.h"
#include "simulator.h"
#include "tempdir.h"

namespace modemsim {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const std::string kExample = ReadFile(EXAMPLE_STATE_FILE);

// How long a change waits for the lock before it is refused, as docs/simulator-state.md gives it.
constexpr milliseconds kLockWait(2000);
// Long enough for a call that does not wait to answer on a loaded machine.
constexpr seconds kPrompt(1);
// Only a call that hangs takes this long.
constexpr seconds kHung(10);

// Takes the place of the waits for SIM operations and connections. The wait for the lock does not
// go through it, which is why the held-lock test still measures the full two seconds.
void NoWait(const std::string&, milliseconds) {}

// Besides reading from both modems, this needs usb1 to be waiting for its PIN. It therefore also
// fails if an unlock that was refused has stuck in memory, and it cannot be used after a
// successful one.
bool Answers(Simulator& simulator) {
  std::vector<std::string> ids;
  return simulator.ListModems(ids) == 2 &&
         Parsed(simulator.ModemDataText("usb0"))["id"] == "usb0" &&
         Parsed(simulator.SimDataText("usb1"))["lock_state"] == "sim-pin";
}

// A change of each kind and the answer it gives when it cannot be saved.
struct Change {
  const char* name;
  std::function<int(Simulator&)> make;
  int notSaved;
};

// Each change is valid for the example file, with the right PINs 0000 and 1234, so a refusal can
// only come from the saving.
const Change kChanges[] = {
    {"UnlockSim", [](Simulator& s) { return s.UnlockSim("usb1", "0000"); }, kSimNotSaved},
    {"SetPin", [](Simulator& s) { return s.SetPin("usb0", "1234", "", false); }, kSimNotSaved},
    {"StoreProfile", [](Simulator& s) { return s.StoreProfile("usb0", R"({"apn": "other"})"); }, 0},
    {"Connect", [](Simulator& s) { return s.Connect("usb0"); }, 0},
};

class StateFileAccessTest : public ::testing::Test {
 protected:
  void SetUp() override { ReplaceFile(path, kExample); }

  // Every change is refused as not saved, the file stays as it was and the report names `what`.
  void ExpectChangesRefused(const std::string& what) {
    ::testing::internal::CaptureStderr();
    for (const Change& change : kChanges) {
      // A new Simulator for each change, so that what one refusal leaves in memory cannot affect
      // the next.
      Simulator simulator(path, NoWait);
      EXPECT_EQ(change.make(simulator), change.notSaved) << change.name;
      EXPECT_TRUE(Answers(simulator)) << change.name;
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(what), std::string::npos);
    EXPECT_TRUE(ReadFile(path) == kExample) << "the file is as it was";
  }

  TempDir directory;
  const std::string path = directory.File("modems.json");
  // The lock has a file of its own beside the state file. Initialized from path, so it must stay
  // declared after it.
  const std::string lockPath = path + ".lock";
};

// The lock file locked as another process locks it: flock on an open file description of its own.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    // LOCK_NB makes a lock that is already taken fail the test at once instead of hanging it. A
    // failed open is reported here too, as flock rejects the descriptor -1.
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { Release(); }
  // A copy would close the same descriptor a second time, by then perhaps one that belongs to
  // another file.
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void Release() {
    if (fd_ >= 0) {
      ::close(fd_);
      // Marks the lock as given up, so that a second call, such as the destructor's, does nothing.
      // Closing is enough to unlock, since no other descriptor refers to this open file.
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

TEST_F(StateFileAccessTest, AHeldLockDelaysNoReadAndRefusesChangesAfterItsWait) {
  Simulator simulator(path, NoWait);
  ASSERT_TRUE(Answers(simulator));
  HeldLock held(lockPath);
  ::testing::internal::CaptureStderr();
  // All four changes run at the same time on one Simulator, so they also must not hold up one
  // another or the read for good.
  std::vector<std::future<std::pair<int, milliseconds>>> changes;
  for (const Change& change : kChanges) {
    changes.push_back(std::async(std::launch::async, [&simulator, &change] {
      // Taken inside the thread, so the time it needs to start is not counted as waiting.
      const Clock::time_point start = Clock::now();
      const int status = change.make(simulator);
      return std::make_pair(status, std::chrono::duration_cast<milliseconds>(Clock::now() - start));
    }));
  }
  // Let the changes reach the lock.
  std::this_thread::sleep_for(milliseconds(200));
  std::future<bool> reads =
      std::async(std::launch::async, [&simulator] { return Answers(simulator); });
  // The read has one second while the changes wait two, so it cannot pass by simply outlasting
  // them.
  EXPECT_EQ(reads.wait_for(kPrompt), std::future_status::ready) << "a read waits for the lock";
  for (size_t i = 0; i < changes.size(); ++i) {
    // A change that hangs would block get() and the future's destructor as well. Giving up the
    // lock lets it finish, so the test fails instead of never ending.
    if (changes[i].wait_for(kHung) != std::future_status::ready) {
      ADD_FAILURE() << kChanges[i].name << " waits for the lock for good";
      held.Release();
    }
  }
  EXPECT_TRUE(reads.get());
  for (size_t i = 0; i < changes.size(); ++i) {
    const auto [status, waited] = changes[i].get();
    EXPECT_EQ(status, kChanges[i].notSaved) << kChanges[i].name;
    // A lower bound alone, as a loaded machine may take longer; the upper limit is kHung above.
    EXPECT_GE(waited, kLockWait) << kChanges[i].name;
  }
  held.Release();
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(lockPath), std::string::npos);
  EXPECT_TRUE(ReadFile(path) == kExample) << "the file is as it was";
  // The PIN is still asked for because the earlier unlock was refused, and the same Simulator must
  // now get the lock it failed to get before.
  EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimDone) << "the lock is free again";
}

struct Intruder {
  const char* what;
  // Puts the obstacle at the first path. The second is a free name in another directory, which the
  // symlinks point to and the other two ignore.
  std::function<void(const std::string& path, const std::string& elsewhere)> place;
};

const Intruder kIntruders[] = {
    {"a symlink to a missing file",
     [](const std::string& path, const std::string& elsewhere) {
       ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
     }},
    {"a symlink to a file",
     [](const std::string& path, const std::string& elsewhere) {
       ReplaceFile(elsewhere, "precious");
       ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
     }},
    {"a FIFO", [](const std::string& path,
                  const std::string&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    {"a directory", [](const std::string& path,
                       const std::string&) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }},
};

TEST_F(StateFileAccessTest, RefusesChangesWhenTheLockFileIsNoFileOfItsOwn) {
  for (const Intruder& intruder : kIntruders) {
    SCOPED_TRACE(intruder.what);
    ReplaceFile(path, kExample);
    const TempDir other;
    const std::string elsewhere = other.File("target");
    intruder.place(lockPath, elsewhere);
    ExpectChangesRefused(lockPath);
    struct stat info;
    // The target exists in two cases: it was there before, or the missing one was created through
    // the link. The created one would not contain "precious", so both are covered by one
    // comparison. lstat fails where there is no target, and then there is nothing to compare.
    if (::lstat(elsewhere.c_str(), &info) == 0) {
      EXPECT_EQ(ReadFile(elsewhere), "precious") << "the link's target is left alone";
    }
    ::remove(lockPath.c_str());
  }
}

TEST_F(StateFileAccessTest, ReplacesASymlinkWhereTheNewFileGoesWithoutFollowingIt) {
  const std::string elsewhere = directory.File("target");
  ASSERT_EQ(::symlink(elsewhere.c_str(), NewFileOf(path).c_str()), 0);
  Simulator simulator(path, NoWait);
  EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimDone);
  struct stat info;
  EXPECT_NE(::lstat(elsewhere.c_str(), &info), 0) << "the link's target is not created";
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(Parsed(Simulator(path).SimDataText("usb1"))["lock_state"], "ready");
}

// Opens the FIFO for writing while the simulator waits to read it, so that a call that hangs on
// it returns.
void FreeReadersOf(const std::string& fifo) {
  // O_NONBLOCK keeps this from hanging itself: with no reader the open fails at once. If it
  // succeeds, a reader blocked in open is let through, and closing again gives it end of file.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
  }
}

TEST_F(StateFileAccessTest, ServesNoModemsFromAStateFileThatIsNoRegularFile) {
  const std::function<void(const std::string&)> places[] = {
      [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
      [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); },
  };
  for (const auto& place : places) {
    ::remove(path.c_str());
    place(path);
    ::testing::internal::CaptureStderr();
    // Runs on a thread of its own because opening a FIFO to read blocks until somebody writes, and
    // the test has to notice that rather than hang too.
    std::future<void> calls = std::async(std::launch::async, [this] {
      Simulator simulator(path, NoWait);
      for (int call = 0; call < 2; ++call) {
        std::vector<std::string> ids;
        EXPECT_LT(simulator.ListModems(ids), 0);
        EXPECT_EQ(simulator.ModemDataText("usb0"), "");
        // With no modems to serve, the change ends at the lookup and not as a failed save.
        EXPECT_EQ(simulator.UnlockSim("usb1", "0000"), kSimNoSuchModem);
        EXPECT_EQ(simulator.StoreProfile("usb0", R"({"apn": "other"})"), 0);
      }
    });
    const Clock::time_point hung = Clock::now() + kHung;
    if (calls.wait_for(kPrompt) != std::future_status::ready) {
      ADD_FAILURE() << "a call waits on the state file";
      // Repeated because each of the calls may block on the FIFO again. It gives up after kHung,
      // and the get() below then waits for the thread.
      while (calls.wait_for(milliseconds(10)) != std::future_status::ready && Clock::now() < hung) {
        FreeReadersOf(path);
      }
    }
    calls.get();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(path + ": cannot be read: not a regular file"), std::string::npos)
        << report;
    // Eight calls share this one line, as the cause does not change between them.
    EXPECT_EQ(report.find('\n'), report.size() - 1) << "one line, once: " << report;
  }
}

// Another user may plant a file of their own, or a link, where the state file belongs; the
// PINs, ICCIDs and IMSIs it serves would then be theirs to read or to choose.
TEST_F(StateFileAccessTest, ServesNoModemsFromAStateFileThatOthersCouldHavePlanted) {
  struct Case {
    const char* what;
    std::function<void()> place;
    const char* reason;
  };
  const std::string elsewhere = directory.File("target");
  const Case cases[] = {
      {"a symlink to a state file",
       [&] {
         ReplaceFile(elsewhere, kExample);
         ASSERT_EQ(::chmod(elsewhere.c_str(), 0600), 0);
         ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
       },
       "not a regular file"},
      {"a file that everyone may write",
       [&] {
         ReplaceFile(path, kExample);
         ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
       },
       "not trusted: other users may write it (mode 0666)"},
      {"a file that its group may write",
       [&] {
         ReplaceFile(path, kExample);
         ASSERT_EQ(::chmod(path.c_str(), 0620), 0);
       },
       "not trusted: other users may write it (mode 0620)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::remove(path.c_str());
    c.place();
    ::testing::internal::CaptureStderr();
    Simulator simulator(path, NoWait);
    std::vector<std::string> ids;
    EXPECT_LT(simulator.ListModems(ids), 0);
    EXPECT_EQ(simulator.SimDataText("usb1"), "");
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(path + ": cannot be read: " + c.reason), std::string::npos) << report;
  }
}

TEST_F(StateFileAccessTest, WarnsOnceOfAStateFileThatOtherUsersCanRead) {
  struct Case {
    mode_t mode;
    bool warned;
  };
  for (const Case& mode : {Case{0600, false}, Case{0640, true}, Case{0604, true}}) {
    // The mode appears as a decimal number in a failure: 0640 is shown as 416 and 0604 as 388.
    SCOPED_TRACE(mode.mode);
    ReplaceFile(path, kExample);
    ASSERT_EQ(::chmod(path.c_str(), mode.mode), 0);
    ::testing::internal::CaptureStderr();
    // Constructed after the capture has begun, so that a warning given at construction counts as
    // well.
    Simulator simulator(path, NoWait);
    EXPECT_TRUE(Answers(simulator));
    // Read again after an edit that leaves it as open as before.
    ReplaceFile(path, kExample);
    ::chmod(path.c_str(), mode.mode);
    EXPECT_TRUE(Answers(simulator));
    const std::string report = ::testing::internal::GetCapturedStderr();
    if (!mode.warned) {
      EXPECT_EQ(report, "");
      continue;
    }
    EXPECT_NE(report.find("warning: other users can read the state file " + path),
              std::string::npos)
        << report;
    // The file was read before and after the edit, yet a second warning would add a second newline
    // and fail here.
    EXPECT_EQ(report.find('\n'), report.size() - 1) << "one line, once: " << report;
  }
}

}  // namespace
}  // namespace modemsim
