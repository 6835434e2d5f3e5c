/*
 * Exercises ForkedChild through what it leaves behind: exit status, one start per object, signals,
 * session leadership, the grandchild layout and cleanup on destruction. Liveness and reapability
 * are asked through ProcessHandle, which holds a pidfd, so a question keeps naming the same
 * process even after its pid was reaped.
 */
#include "tests/support/forked_child.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "platform/process.h"
#include "tests/support/wait_until.h"

namespace TestSupport {
namespace {

// A pidfd, so that a process is asked about after its pid may name another.
class ProcessHandle {
 public:
  // fd_ stays negative when pidfd_open fails, as for a pid that no longer exists; Valid() reports
  // that.
  explicit ProcessHandle(pid_t pid) : fd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
  ~ProcessHandle() {
    if (fd_ >= 0) close(fd_);
  }
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  bool Valid() const { return fd_ >= 0; }
  bool Ended() const {
    // A pidfd polls readable once its process has terminated; the zero timeout makes this an
    // immediate check.
    pollfd pfd{fd_, POLLIN, 0};
    return poll(&pfd, 1, 0) == 1;
  }
  // Whether this process may still reap it: false once it was reaped or is another's child.
  bool OursToReap() const {
    siginfo_t info{};
    // WNOWAIT leaves a zombie in place, so asking does not reap it, and WNOHANG keeps the call
    // from blocking on a process that still runs; waitid fails when the process is not a child of
    // this one.
    return waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(fd_), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
  }

 private:
  int fd_;
};

TEST(ForkedChildTest, TheFunctionsResultIsTheExitStatus) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({}, [] { return 3; }));
  EXPECT_GT(child.Pid(), 0);
  EXPECT_EQ(child.GrandchildPid(), -1);
  EXPECT_EQ(child.WaitForEnd(), ExitedWith(3));
  EXPECT_FALSE(child.Signal(SIGTERM)) << "reaped";

  ForkedChild withoutFunction;
  ASSERT_TRUE(withoutFunction.Start({}));
  EXPECT_EQ(withoutFunction.WaitForEnd(), ExitedWith(0));
}

TEST(ForkedChildTest, OneChildPerObject) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  const pid_t first = child.Pid();
  EXPECT_FALSE(child.Start({}));
  EXPECT_EQ(child.Pid(), first);
  EXPECT_EQ(child.End(), std::nullopt) << "the first child is left alone";
}

TEST(ForkedChildTest, AChildThatWaitsUntilKilledEndsByTheSignal) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}, [] { return 3; }));
  EXPECT_EQ(child.End(), std::nullopt);
  ASSERT_TRUE(child.Signal(SIGTERM));
  EXPECT_EQ(child.WaitForEnd(), KilledBy(SIGTERM));
  EXPECT_EQ(child.End(), KilledBy(SIGTERM)) << "the end is kept";
}

class ForkedChildSessionTest : public ::testing::TestWithParam<bool> {};

// The session is in place when Start returns, before the test can signal its group.
TEST_P(ForkedChildSessionTest, TheChildLeadsASessionOfItsOwnOnlyWhenAskedTo) {
  const bool ownSession = GetParam();
  ForkedChild child;
  ASSERT_TRUE(child.Start({.ownSession = ownSession, .untilKilled = true}));
  // With its own session the child leads both the session and the process group, so both ids equal
  // its pid; without, it shares the test's session.
  EXPECT_EQ(getsid(child.Pid()) == child.Pid(), ownSession);
  EXPECT_EQ(getpgid(child.Pid()) == child.Pid(), ownSession);
  EXPECT_EQ(getsid(child.Pid()) == getsid(0), !ownSession);
}

INSTANTIATE_TEST_SUITE_P(Options, ForkedChildSessionTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OwnSession" : "TestsSession"; });

TEST(ForkedChildTest, TheGrandchildRunsTheFunctionUnderAChildThatWaits) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ForkedChild child;
  // The grandchild writes its own pid into the pipe, which the test compares with GrandchildPid().
  ASSERT_TRUE(child.Start({.grandchild = true}, [out = fds[1]] {
    const pid_t self = getpid();
    return write(out, &self, sizeof self) == sizeof self ? 0 : 1;
  }));
  close(fds[1]);
  pid_t runner = -1;
  EXPECT_EQ(read(fds[0], &runner, sizeof runner), static_cast<ssize_t>(sizeof runner));
  close(fds[0]);
  EXPECT_EQ(runner, child.GrandchildPid());
  EXPECT_NE(child.GrandchildPid(), child.Pid());
  EXPECT_EQ(Platform::ParentProcessId(child.GrandchildPid()), child.Pid());
  EXPECT_EQ(child.End(), std::nullopt) << "the child waits after the grandchild's end";
}

TEST(ForkedChildTest, DestructionKillsAndReapsTheChildAndTheGrandchild) {
  std::optional<ProcessHandle> child, grandchild;
  {
    ForkedChild forked;
    ASSERT_TRUE(forked.Start({.ownSession = true, .grandchild = true, .untilKilled = true}));
    child.emplace(forked.Pid());
    grandchild.emplace(forked.GrandchildPid());
    ASSERT_TRUE(child->Valid() && grandchild->Valid());
    EXPECT_FALSE(child->Ended());
    EXPECT_FALSE(grandchild->Ended());
  }
  // Destruction reaped the child, so its pidfd reads ended and waitid no longer finds it.
  EXPECT_TRUE(child->Ended());
  EXPECT_FALSE(child->OursToReap()) << "reaped";
  // The grandchild's end comes after the destructor returns, as a signal through the pidfd, so it
  // is waited for.
  EXPECT_TRUE(WaitUntil([&] { return grandchild->Ended(); })) << "killed";
  EXPECT_FALSE(grandchild->OursToReap());
}

TEST(ForkedChildTest, AnOrphanedGrandchildLivesOnUntilDestruction) {
  std::optional<ProcessHandle> grandchild;
  {
    ForkedChild forked;
    ASSERT_TRUE(forked.Start({.grandchild = true, .untilKilled = true}));
    grandchild.emplace(forked.GrandchildPid());
    ASSERT_TRUE(grandchild->Valid());
    // Only the child dies here; the grandchild is adopted by another process, so its parent id no
    // longer equals the old child's pid.
    forked.OrphanGrandchild();
    EXPECT_EQ(forked.End(), KilledBy(SIGKILL));
    EXPECT_FALSE(grandchild->Ended());
    const pid_t parent = Platform::ParentProcessId(forked.GrandchildPid());
    EXPECT_GT(parent, 0);
    EXPECT_NE(parent, forked.Pid());
    EXPECT_FALSE(grandchild->OursToReap()) << "another's child now";
  }
  // Destruction still reaches the orphan through the kept pidfd.
  EXPECT_TRUE(WaitUntil([&] { return grandchild->Ended(); })) << "killed all the same";
}

TEST(ForkedChildTest, AChildKilledLeavingAZombieIsReapedAfterwards) {
  ForkedChild child;
  ASSERT_TRUE(child.Start({.untilKilled = true}));
  const ProcessHandle handle(child.Pid());
  ASSERT_TRUE(handle.Valid());
  // KillLeavingZombie returns once the child has ended, so the handle reads ended at once while
  // the zombie can still be reaped here.
  ASSERT_TRUE(child.KillLeavingZombie());
  EXPECT_TRUE(handle.Ended());
  EXPECT_TRUE(handle.OursToReap()) << "a zombie";
  // End() then reaps the zombie and reports SIGKILL, after which waitid no longer finds it.
  EXPECT_EQ(child.End(), KilledBy(SIGKILL));
  EXPECT_FALSE(handle.OursToReap());
  EXPECT_FALSE(child.KillLeavingZombie()) << "reaped";
}

TEST(ForkedChildTest, TheEndReadsAsGoogleTestPrintsIt) {
  // gtest prints a ChildEnd through PrintTo; signal 1000 has no abbreviation, so its number is
  // printed.
  EXPECT_EQ(::testing::PrintToString(ExitedWith(3)), "exited with 3");
  EXPECT_EQ(::testing::PrintToString(KilledBy(SIGINT)), "killed by SIGINT");
  EXPECT_EQ(::testing::PrintToString(KilledBy(1000)), "killed by signal 1000");
}

}  // namespace
}  // namespace TestSupport
