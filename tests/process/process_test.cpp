// Starting, watching, closing and ending processes.

#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using Platform::ChildProcess;
using Platform::kStillActive;
using Platform::ProcessWatch;

// Each test gets its own temporary folder for the scripts it starts.
class ProcessTest : public ::testing::Test {
 protected:
  // A shell script standing in for an application (started without arguments).
  std::string Script(const std::string& name, const std::string& body) {
    // The ofstream is a temporary, destroyed at the end of this statement, so the script is
    // written and closed before chmod makes it executable.
    const std::string path = folder_.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  // error starts at -1, so EXPECT_EQ(error, 0) also proves that Start wrote it.
  ChildProcess Start(const std::string& path) {
    int error = -1;
    ChildProcess child = ChildProcess::Start(path, error);
    EXPECT_EQ(error, 0) << path;
    return child;
  }

  TestSupport::TempDir folder_;
};

// A missing program gives ENOENT and an invalid child.
TEST_F(ProcessTest, StartingAMissingProgramGivesTheSystemError) {
  int error = 0;
  ChildProcess child = ChildProcess::Start(folder_.Path() + "/missing", error);
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(child.Valid());
}

// A file without execute permission cannot be started: EACCES.
TEST_F(ProcessTest, StartingANonExecutableFileFails) {
  const std::string path = folder_.Path() + "/plain";
  std::ofstream(path) << "not a program\n";
  int error = 0;
  ChildProcess::Start(path, error);
  EXPECT_EQ(error, EACCES);
}

// ExitCode reads kStillActive while the script sleeps, then 3, the same on every read. Reap
// returns 0 and leaves the child invalid.
TEST_F(ProcessTest, ExitCodeIsStillActiveUntilTheProcessEnds) {
  ChildProcess child = Start(Script("exit3", "sleep 0.2; exit 3"));
  EXPECT_EQ(child.ExitCode(), kStillActive);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 3u);
  EXPECT_EQ(child.ExitCode(), 3u) << "reading the code does not consume it";
  EXPECT_EQ(child.Reap(), 0);
  EXPECT_FALSE(child.Valid());
}

// WaitForExit(50) failing shows the process is running. Death by a signal reads as 128 plus the
// signal, here 128 + 15 = 143 for SIGTERM.
TEST_F(ProcessTest, CloseRequestEndsAProcessThatHonoursIt) {
  ChildProcess child = Start(Script("sleeper", "exec sleep 30"));
  EXPECT_FALSE(child.WaitForExit(50));
  EXPECT_EQ(Platform::RequestClose(child.Pid()), 0);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 128u + SIGTERM);
  child.Reap();
}

// The script ignores TERM and creates the "trapped" file only once the trap is set, so waiting for
// the file keeps the close request from arriving before the trap. Surviving 300 ms proves it was
// ignored; Kill then ends it with 128 + 9 = 137.
TEST_F(ProcessTest, KillEndsAProcessThatIgnoresTheCloseRequest) {
  const std::string trapped = folder_ / "trapped";
  ChildProcess child =
      Start(Script("stubborn", "trap '' TERM; : > '" + trapped + "'; while :; do sleep 0.05; done"));
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return std::filesystem::exists(trapped); })) << "the trap is in place";
  EXPECT_EQ(Platform::RequestClose(child.Pid()), 0);
  EXPECT_FALSE(child.WaitForExit(300));
  EXPECT_EQ(child.Kill(), 0);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 128u + SIGKILL);
  EXPECT_EQ(child.Reap(), 0);
}

// Pid 0 returns 0 without signalling: a signal to pid 0 would reach this test's own process group.
TEST_F(ProcessTest, CloseRequestForPidZeroDoesNothing) { EXPECT_EQ(Platform::RequestClose(0), 0); }

// A negative pid would reach a process group (or, -1, every process we may signal): refused.
TEST_F(ProcessTest, CloseRequestForANegativePidIsRefused) {
  // -1, -2, this test's own group and the lowest 32-bit value, whose negation does not fit, must
  // each give EINVAL.
  for (const pid_t pid : {-1, -2, -getpgrp(), static_cast<pid_t>(-2147483647 - 1)}) {
    EXPECT_EQ(Platform::RequestClose(pid), EINVAL) << pid;
  }
}

// IsProcessId accepts 64-bit values from 1 to 0x7FFFFFFF only; 0x100000001 is refused because
// cutting it to 32 bits would give 1.
TEST_F(ProcessTest, ProcessIdsFromPeersAreOnlyPositive32BitValues) {
  EXPECT_FALSE(Platform::IsProcessId(0));
  EXPECT_FALSE(Platform::IsProcessId(static_cast<uint64_t>(-1)));
  EXPECT_FALSE(Platform::IsProcessId(0x80000000ull));
  EXPECT_FALSE(Platform::IsProcessId(0x100000001ull)) << "would truncate to pid 1";
  EXPECT_TRUE(Platform::IsProcessId(1));
  EXPECT_TRUE(Platform::IsProcessId(0x7FFFFFFF));
}

// A watch's close request ends the child. After the reap the watch answers ESRCH, as an empty
// watch does.
TEST_F(ProcessTest, WatchCloseRequestReachesTheWatchedProcessOnly) {
  ChildProcess child = Start(Script("sleeper", "exec sleep 30"));
  ProcessWatch watch = ProcessWatch::Open(child.Pid());
  ASSERT_TRUE(watch.Valid());
  EXPECT_EQ(watch.RequestClose(), 0);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 128u + SIGTERM);
  child.Reap();
  EXPECT_EQ(watch.RequestClose(), ESRCH) << "the process is gone; its pid may belong to another";
  EXPECT_EQ(ProcessWatch().RequestClose(), ESRCH);
}

// A watch reads the exit code without using it up: the child still reports 0 afterwards.
TEST_F(ProcessTest, WatchOfAChildSeesItsExitCode) {
  ChildProcess child = Start(Script("exit0", "sleep 0.2; exit 0"));
  ProcessWatch watch = ProcessWatch::Open(child.Pid());
  ASSERT_TRUE(watch.Valid());
  uint32_t code = 0;
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, kStillActive);
  ASSERT_TRUE(child.WaitForExit(10000));
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(child.ExitCode(), 0u) << "the watch did not consume the status";
  child.Reap();
}

TEST_F(ProcessTest, EndOfAProcessThatIsNotOurChildReadsAsFailure) {
  // A grandchild whose parent (our child) is gone, so the grandchild is not ours to wait for.
  TestSupport::ForkedChild child;
  ASSERT_TRUE(child.Start({.grandchild = true}, [] {
    usleep(300000);
    return 0;
  }));
  // Ends the middle process, so the grandchild is no longer this test's child.
  child.OrphanGrandchild();

  ProcessWatch watch = ProcessWatch::Open(child.GrandchildPid());
  ASSERT_TRUE(watch.Valid());
  uint32_t code = 0;
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, kStillActive);
  // Waits until the watch fails or the code leaves kStillActive. The grandchild returns 0, yet the
  // watch must read 1.
  EXPECT_TRUE(TestSupport::WaitUntil([&] { return !watch.ExitCode(code) || code != kStillActive; }));
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, 1u);
}

// Pid 0 gives an invalid watch, and ExitCode on it returns false.
TEST_F(ProcessTest, WatchOfAMissingProcessFails) {
  ProcessWatch watch = ProcessWatch::Open(0);
  EXPECT_FALSE(watch.Valid());
  uint32_t code = 0;
  EXPECT_FALSE(watch.ExitCode(code));
}

// Whether a watched process is one of ours: the launched process, a child of it, a grandchild, but
// never its launcher's parent or an unrelated process, and never a process that has ended.

TEST(ProcessWatchTest, DescendsFromTheLaunchedProcessOnly) {
  // A child, a grandchild under a second child, and this test's parent, each watched.
  TestSupport::ForkedChild child;
  TestSupport::ForkedChild withGrandchild;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  ASSERT_TRUE(withGrandchild.Start({.grandchild = true, .untilKilled = true}));
  const Platform::ProcessWatch childWatch = Platform::ProcessWatch::Open(child.Pid());
  const Platform::ProcessWatch grandchildWatch = Platform::ProcessWatch::Open(withGrandchild.GrandchildPid());
  const Platform::ProcessWatch parentWatch = Platform::ProcessWatch::Open(getppid());
  ASSERT_TRUE(childWatch.Valid() && grandchildWatch.Valid() && parentWatch.Valid());

  // A process counts as descending from itself; the grandchild descends from its own parent and
  // from this test, not from the other child, and the test's parent does not.
  EXPECT_TRUE(childWatch.DescendsFrom(child.Pid())) << "the launched process itself";
  EXPECT_TRUE(childWatch.DescendsFrom(getpid()));
  EXPECT_TRUE(grandchildWatch.DescendsFrom(withGrandchild.Pid()));
  EXPECT_TRUE(grandchildWatch.DescendsFrom(getpid()));
  EXPECT_FALSE(grandchildWatch.DescendsFrom(child.Pid())) << "a sibling's child";
  EXPECT_FALSE(parentWatch.DescendsFrom(getpid())) << "the launcher's own parent";
  // Pids 0 and -1 and an empty watch never match.
  EXPECT_FALSE(childWatch.DescendsFrom(0));
  EXPECT_FALSE(childWatch.DescendsFrom(-1));
  EXPECT_FALSE(Platform::ProcessWatch().DescendsFrom(getpid())) << "an empty watch";
}

// Once the child is killed it no longer descends from this test, both as a zombie and after End
// reaps it.
TEST(ProcessWatchTest, AnEndedProcessDescendsFromNothing) {
  TestSupport::ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  const Platform::ProcessWatch watch = Platform::ProcessWatch::Open(child.Pid());
  ASSERT_TRUE(watch.Valid());
  ASSERT_TRUE(watch.DescendsFrom(getpid()));
  ASSERT_TRUE(child.KillLeavingZombie());  // ended, not yet reaped
  EXPECT_FALSE(watch.DescendsFrom(getpid()));
  EXPECT_EQ(child.End(), TestSupport::KilledBy(SIGKILL));
  EXPECT_FALSE(watch.DescendsFrom(getpid()));
}

// ParentProcessId gives -1 for 0 and for negative pids.
TEST(ParentProcessIdTest, ReadsTheParentAndRefusesWhatIsNoProcess) {
  EXPECT_EQ(Platform::ParentProcessId(getpid()), getppid());
  EXPECT_EQ(Platform::ParentProcessId(0), -1);
  EXPECT_EQ(Platform::ParentProcessId(-5), -1);
}

}  // namespace
