// The capture's signal guard in a child process of its own (a signal's default action ends the
// whole process): the first signal runs the finish and then ends the process with that signal, a
// second one during the finish ends it at once, and a disarmed guard leaves the signal alone.

#include "knobshell/capture/capture_signals.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Stuck: the finish never ends. Released: it ends once the test writes a byte to the child.
enum class Finish { Quick, Stuck, Released };

struct Child {
  pid_t pid = -1;
  int notes = -1;    // what the child reports: 'R' ready, 'S' finish started, 'F' finish done
  int release = -1;  // a byte here ends a Released finish
};

// Starts a child that arms a guard (and, with `disarm`, disarms it again) and then waits. With
// `ignored`, that signal is ignored before the guard is armed and raised once it is.
Child StartChild(Finish finish, bool disarm, int ignored = 0) {
  int fds[2];
  int releases[2];
  if (pipe(fds) != 0) {
    return {};
  }
  // A socket, so that releasing a child that has ended already fails rather than raising SIGPIPE.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, releases) != 0) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    close(releases[1]);
    const int out = fds[1];
    const int in = releases[0];
    if (ignored != 0) {
      signal(ignored, SIG_IGN);
    }
    {
      Knobshell::CaptureSignals guard;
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
    }
  }
  close(fds[1]);
  close(releases[0]);
  return {pid, fds[0], releases[1]};
}

char ReadNote(int fd) {
  char note = 0;
  return read(fd, &note, 1) == 1 ? note : '\0';
}

// The signal that ended the child, 0 when it exited, -1 when it still runs after 10 s.
int WaitEnd(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    std::this_thread::sleep_for(5ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class CaptureSignalsTest : public ::testing::TestWithParam<int> {};

TEST_P(CaptureSignalsTest, TheFirstSignalFinishesThenEndsTheProcessWithThatSignal) {
  const Child child = StartChild(Finish::Quick, false);
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(ReadNote(child.notes), 'R');
  kill(child.pid, GetParam());
  EXPECT_EQ(WaitEnd(child.pid), GetParam());
  EXPECT_EQ(ReadNote(child.notes), 'S');
  EXPECT_EQ(ReadNote(child.notes), 'F') << "the finish ran to its end first";
  close(child.notes);
  close(child.release);
}

// nohup, or a background job of a shell: the guard leaves an ignored signal ignored, armed and after.
TEST_P(CaptureSignalsTest, AnIgnoredSignalStaysIgnored) {
  const Child child = StartChild(Finish::Quick, true, GetParam());
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(ReadNote(child.notes), 'R') << "no finish, no end";
  kill(child.pid, GetParam());
  kill(child.pid, SIGKILL);
  EXPECT_EQ(WaitEnd(child.pid), SIGKILL);
  close(child.notes);
  close(child.release);
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(CaptureSignals, ASecondSignalDuringTheFinishEndsTheProcessAtOnce) {
  const Child child = StartChild(Finish::Stuck, false);
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(ReadNote(child.notes), 'R');
  kill(child.pid, SIGINT);
  ASSERT_EQ(ReadNote(child.notes), 'S');
  kill(child.pid, SIGINT);
  EXPECT_EQ(WaitEnd(child.pid), SIGINT);
  close(child.notes);
  close(child.release);
}

// A shell whose output is closed goes on writing there while the finish runs: those writes must
// not end it before the file is whole.
TEST(CaptureSignals, FurtherSignalsOfAClosedOutputWaitForTheFinish) {
  const Child child = StartChild(Finish::Released, false);
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(ReadNote(child.notes), 'R');
  kill(child.pid, SIGPIPE);
  ASSERT_EQ(ReadNote(child.notes), 'S');
  for (int i = 0; i < 3; ++i) {
    kill(child.pid, SIGPIPE);
  }
  EXPECT_EQ(send(child.release, "G", 1, MSG_NOSIGNAL), 1) << "the child still runs";
  EXPECT_EQ(WaitEnd(child.pid), SIGPIPE);
  EXPECT_EQ(ReadNote(child.notes), 'F') << "the finish ran to its end first";
  close(child.notes);
  close(child.release);
}

TEST(CaptureSignals, ADisarmedGuardLeavesTheSignalItsDefaultAction) {
  const Child child = StartChild(Finish::Quick, true);
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(ReadNote(child.notes), 'R');
  kill(child.pid, SIGTERM);
  EXPECT_EQ(WaitEnd(child.pid), SIGTERM);
  EXPECT_EQ(ReadNote(child.notes), '\0') << "no finish";
  close(child.notes);
  close(child.release);
}

}  // namespace
