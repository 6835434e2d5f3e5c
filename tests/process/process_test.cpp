// Starting, watching, closing and ending processes.

#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using Platform::ChildProcess;
using Platform::kStillActive;
using Platform::ProcessWatch;

class ProcessTest : public ::testing::Test {
 protected:
  // A shell script standing in for an application (started without arguments).
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = folder_.Path() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  ChildProcess Start(const std::string& path) {
    int error = -1;
    ChildProcess child = ChildProcess::Start(path, error);
    EXPECT_EQ(error, 0) << path;
    return child;
  }

  TestSupport::TempDir folder_;
};

TEST_F(ProcessTest, StartingAMissingProgramGivesTheSystemError) {
  int error = 0;
  ChildProcess child = ChildProcess::Start(folder_.Path() + "/missing", error);
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(child.Valid());
}

TEST_F(ProcessTest, StartingANonExecutableFileFails) {
  const std::string path = folder_.Path() + "/plain";
  std::ofstream(path) << "not a program\n";
  int error = 0;
  ChildProcess::Start(path, error);
  EXPECT_EQ(error, EACCES);
}

TEST_F(ProcessTest, ExitCodeIsStillActiveUntilTheProcessEnds) {
  ChildProcess child = Start(Script("exit3", "sleep 0.2; exit 3"));
  EXPECT_EQ(child.ExitCode(), kStillActive);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 3u);
  EXPECT_EQ(child.ExitCode(), 3u) << "reading the code does not consume it";
  EXPECT_EQ(child.Reap(), 0);
  EXPECT_FALSE(child.Valid());
}

TEST_F(ProcessTest, CloseRequestEndsAProcessThatHonoursIt) {
  ChildProcess child = Start(Script("sleeper", "exec sleep 30"));
  EXPECT_FALSE(child.WaitForExit(50));
  EXPECT_EQ(Platform::RequestClose(child.Pid()), 0);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 128u + SIGTERM);
  child.Reap();
}

TEST_F(ProcessTest, KillEndsAProcessThatIgnoresTheCloseRequest) {
  ChildProcess child = Start(Script("stubborn", "trap '' TERM; while :; do sleep 0.05; done"));
  usleep(100000);  // let the shell install its trap
  EXPECT_EQ(Platform::RequestClose(child.Pid()), 0);
  EXPECT_FALSE(child.WaitForExit(300));
  EXPECT_EQ(child.Kill(), 0);
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 128u + SIGKILL);
  EXPECT_EQ(child.Reap(), 0);
}

TEST_F(ProcessTest, CloseRequestForPidZeroDoesNothing) { EXPECT_EQ(Platform::RequestClose(0), 0); }

// A negative pid would reach a process group (or, -1, every process we may signal): refused.
TEST_F(ProcessTest, CloseRequestForANegativePidIsRefused) {
  for (const pid_t pid : {-1, -2, -getpgrp(), static_cast<pid_t>(-2147483647 - 1)}) {
    EXPECT_EQ(Platform::RequestClose(pid), EINVAL) << pid;
  }
}

TEST_F(ProcessTest, ProcessIdsFromPeersAreOnlyPositive32BitValues) {
  EXPECT_FALSE(Platform::IsProcessId(0));
  EXPECT_FALSE(Platform::IsProcessId(static_cast<uint64_t>(-1)));
  EXPECT_FALSE(Platform::IsProcessId(0x80000000ull));
  EXPECT_FALSE(Platform::IsProcessId(0x100000001ull)) << "would truncate to pid 1";
  EXPECT_TRUE(Platform::IsProcessId(1));
  EXPECT_TRUE(Platform::IsProcessId(0x7FFFFFFF));
}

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
  // A grandchild: its parent (our child) exits at once, so the grandchild is not ours to wait for.
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t middle = fork();
  if (middle == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      usleep(300000);
      _exit(0);
    }
    (void)!write(pipeFds[1], &grandchild, sizeof grandchild);
    _exit(0);
  }
  pid_t grandchild = 0;
  ASSERT_EQ(read(pipeFds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  waitpid(middle, nullptr, 0);
  close(pipeFds[0]);
  close(pipeFds[1]);

  ProcessWatch watch = ProcessWatch::Open(grandchild);
  ASSERT_TRUE(watch.Valid());
  uint32_t code = 0;
  ASSERT_TRUE(watch.ExitCode(code));
  EXPECT_EQ(code, kStillActive);
  for (int i = 0; i < 200 && code == kStillActive; ++i) {
    usleep(20000);
    ASSERT_TRUE(watch.ExitCode(code));
  }
  EXPECT_EQ(code, 1u);
}

TEST_F(ProcessTest, WatchOfAMissingProcessFails) {
  ProcessWatch watch = ProcessWatch::Open(0);
  EXPECT_FALSE(watch.Valid());
  uint32_t code = 0;
  EXPECT_FALSE(watch.ExitCode(code));
}

// Whether a watched process is one of ours: the launched process, a child of it, a grandchild, but
// never its launcher's parent or an unrelated process, and never a process that has ended.

// A process that waits to be ended; with `grandchild`, it forks one more such process and
// reports that one's pid through a pipe.
class Waiter {
 public:
  explicit Waiter(bool grandchild = false) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      pid_t reported = getpid();
      if (grandchild) {
        reported = fork();
        if (reported == 0) {
          for (;;) pause();
        }
      }
      (void)!write(fds[1], &reported, sizeof reported);
      for (;;) pause();
    }
    close(fds[1]);
    if (read(fds[0], &watched_, sizeof watched_) != sizeof watched_) watched_ = -1;
    close(fds[0]);
  }
  ~Waiter() {
    if (watched_ > 0 && watched_ != pid_) kill(watched_, SIGKILL);  // the grandchild
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Child() const { return pid_; }
  pid_t Watched() const { return watched_; }

 private:
  pid_t pid_ = -1;
  pid_t watched_ = -1;
};

TEST(ProcessWatchTest, DescendsFromTheLaunchedProcessOnly) {
  Waiter child;
  Waiter withGrandchild(/*grandchild=*/true);
  ASSERT_GT(child.Watched(), 0);
  ASSERT_GT(withGrandchild.Watched(), 0);
  const Platform::ProcessWatch childWatch = Platform::ProcessWatch::Open(child.Watched());
  const Platform::ProcessWatch grandchildWatch = Platform::ProcessWatch::Open(withGrandchild.Watched());
  const Platform::ProcessWatch parentWatch = Platform::ProcessWatch::Open(getppid());
  ASSERT_TRUE(childWatch.Valid() && grandchildWatch.Valid() && parentWatch.Valid());

  EXPECT_TRUE(childWatch.DescendsFrom(child.Child())) << "the launched process itself";
  EXPECT_TRUE(childWatch.DescendsFrom(getpid()));
  EXPECT_TRUE(grandchildWatch.DescendsFrom(withGrandchild.Child()));
  EXPECT_TRUE(grandchildWatch.DescendsFrom(getpid()));
  EXPECT_FALSE(grandchildWatch.DescendsFrom(child.Child())) << "a sibling's child";
  EXPECT_FALSE(parentWatch.DescendsFrom(getpid())) << "the launcher's own parent";
  EXPECT_FALSE(childWatch.DescendsFrom(0));
  EXPECT_FALSE(childWatch.DescendsFrom(-1));
  EXPECT_FALSE(Platform::ProcessWatch().DescendsFrom(getpid())) << "an empty watch";
}

TEST(ProcessWatchTest, AnEndedProcessDescendsFromNothing) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (;;) pause();
  }
  ASSERT_GT(pid, 0);
  const Platform::ProcessWatch watch = Platform::ProcessWatch::Open(pid);
  ASSERT_TRUE(watch.Valid());
  ASSERT_TRUE(watch.DescendsFrom(getpid()));
  kill(pid, SIGKILL);
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // ended, not yet reaped
  EXPECT_FALSE(watch.DescendsFrom(getpid()));
  waitpid(pid, nullptr, 0);
  EXPECT_FALSE(watch.DescendsFrom(getpid()));
}

TEST(ParentProcessIdTest, ReadsTheParentAndRefusesWhatIsNoProcess) {
  EXPECT_EQ(Platform::ParentProcessId(getpid()), getppid());
  EXPECT_EQ(Platform::ParentProcessId(0), -1);
  EXPECT_EQ(Platform::ParentProcessId(-5), -1);
}

}  // namespace
