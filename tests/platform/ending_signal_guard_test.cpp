// The ending-signal guard in a child process of its own (a signal's default action ends the
// whole process): the first signal runs the finish and then ends the process with that signal, a
// second one during the finish ends it at once, and a disarmed guard leaves the signal alone.

#include "platform/ending_signal_guard.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/unique_fd.h"
#include "tests/support/forked_child.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::KilledBy;

// Stuck: the finish never ends. Released: it ends once the test writes a byte to the child.
enum class Finish { Quick, Stuck, Released };

struct Child {
  TestSupport::ForkedChild process;
  Platform::UniqueFd notes;    // what the child reports: 'R' ready, 'S' finish started, 'F' finish done
  Platform::UniqueFd release;  // a byte here ends a Released finish
};

// Starts a child that arms a guard (and, with `disarm`, disarms it again) and then waits. With
// `ignored`, that signal is ignored before the guard is armed and raised once it is.
bool StartChild(Child& child, Finish finish, bool disarm, int ignored = 0) {
  int fds[2];
  int releases[2];
  if (pipe(fds) != 0) {
    return false;
  }
  child.notes.Reset(fds[0]);
  const Platform::UniqueFd notesWriter(fds[1]);  // the child's end
  // A socket, so that releasing a child that has ended already fails rather than raising SIGPIPE.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, releases) != 0) {
    return false;
  }
  child.release.Reset(releases[1]);
  const Platform::UniqueFd releaseReader(releases[0]);  // the child's end
  return child.process.Start({}, [fds, releases, finish, disarm, ignored]() -> int {
    close(fds[0]);
    close(releases[1]);
    const int out = fds[1];
    const int in = releases[0];
    if (ignored != 0) {
      signal(ignored, SIG_IGN);
    }
    Platform::EndingSignalGuard guard;
    guard.Arm([out, in, finish] {
      (void)!write(out, "S", 1);
      while (finish == Finish::Stuck) {
        std::this_thread::sleep_for(10ms);
      }
      char go = 0;
      while (finish == Finish::Released && read(in, &go, 1) < 0 && errno == EINTR) {
      }
      (void)!write(out, "F", 1);
    });
    if (ignored != 0) {
      raise(ignored);
    }
    if (disarm) {
      guard.Disarm();
    }
    (void)!write(out, "R", 1);
    for (;;) {
      pause();
    }
  });
}

char ReadNote(const Child& child) {
  char note = 0;
  return read(child.notes.Get(), &note, 1) == 1 ? note : '\0';
}

class EndingSignalGuardTest : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignalGuardTest, TheFirstSignalFinishesThenEndsTheProcessWithThatSignal) {
  Child child;
  ASSERT_TRUE(StartChild(child, Finish::Quick, false));
  ASSERT_EQ(ReadNote(child), 'R');
  ASSERT_TRUE(child.process.Signal(GetParam()));
  EXPECT_EQ(child.process.WaitForEnd(), KilledBy(GetParam()));
  EXPECT_EQ(ReadNote(child), 'S');
  EXPECT_EQ(ReadNote(child), 'F') << "the finish ran to its end first";
}

// nohup, or a background job of a shell: the guard leaves an ignored signal ignored, armed and after.
TEST_P(EndingSignalGuardTest, AnIgnoredSignalStaysIgnored) {
  Child child;
  ASSERT_TRUE(StartChild(child, Finish::Quick, true, GetParam()));
  EXPECT_EQ(ReadNote(child), 'R') << "no finish, no end";
  ASSERT_TRUE(child.process.Signal(GetParam()));
  ASSERT_TRUE(child.process.Signal(SIGKILL));
  EXPECT_EQ(child.process.WaitForEnd(), KilledBy(SIGKILL));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalGuardTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(EndingSignalGuard, ASecondSignalDuringTheFinishEndsTheProcessAtOnce) {
  Child child;
  ASSERT_TRUE(StartChild(child, Finish::Stuck, false));
  ASSERT_EQ(ReadNote(child), 'R');
  ASSERT_TRUE(child.process.Signal(SIGINT));
  ASSERT_EQ(ReadNote(child), 'S');
  ASSERT_TRUE(child.process.Signal(SIGINT));
  EXPECT_EQ(child.process.WaitForEnd(), KilledBy(SIGINT));
}

// A shell whose output is closed goes on writing there while the finish runs: those writes must
// not end it before the file is whole.
TEST(EndingSignalGuard, FurtherSignalsOfAClosedOutputWaitForTheFinish) {
  Child child;
  ASSERT_TRUE(StartChild(child, Finish::Released, false));
  ASSERT_EQ(ReadNote(child), 'R');
  ASSERT_TRUE(child.process.Signal(SIGPIPE));
  ASSERT_EQ(ReadNote(child), 'S');
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(child.process.Signal(SIGPIPE));
  }
  EXPECT_EQ(send(child.release.Get(), "G", 1, MSG_NOSIGNAL), 1) << "the child still runs";
  EXPECT_EQ(child.process.WaitForEnd(), KilledBy(SIGPIPE));
  EXPECT_EQ(ReadNote(child), 'F') << "the finish ran to its end first";
}

TEST(EndingSignalGuard, ADisarmedGuardLeavesTheSignalItsDefaultAction) {
  Child child;
  ASSERT_TRUE(StartChild(child, Finish::Quick, true));
  ASSERT_EQ(ReadNote(child), 'R');
  ASSERT_TRUE(child.process.Signal(SIGTERM));
  EXPECT_EQ(child.process.WaitForEnd(), KilledBy(SIGTERM));
  EXPECT_EQ(ReadNote(child), '\0') << "no finish";
}

}  // namespace
