// The capture's signal guard in a child process of its own (a signal's default action ends the
// whole process): the first signal runs the finish and then ends the process with that signal, a
// second one during the finish ends it at once, and a disarmed guard leaves the signal alone.

#include "knobshell/capture/capture_signals.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

enum class Finish { Quick, Stuck };

struct Child {
  pid_t pid = -1;
  int notes = -1;  // what the child reports: 'R' ready, 'S' finish started, 'F' finish done
};

// Starts a child that arms a guard (and, with `disarm`, disarms it again) and then waits. With
// `ignored`, that signal is ignored before the guard is armed and raised once it is.
Child StartChild(Finish finish, bool disarm, int ignored = 0) {
  int fds[2];
  if (pipe(fds) != 0) {
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const int out = fds[1];
    if (ignored != 0) {
      signal(ignored, SIG_IGN);
    }
    {
      Knobshell::CaptureSignals guard;
      guard.Arm([out, finish] {
        (void)!write(out, "S", 1);
        while (finish == Finish::Stuck) {
          std::this_thread::sleep_for(10ms);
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
  return {pid, fds[0]};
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
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureSignalsTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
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
}

TEST(CaptureSignals, ADisarmedGuardLeavesTheSignalItsDefaultAction) {
  const Child child = StartChild(Finish::Quick, true);
  ASSERT_GT(child.pid, 0);
  ASSERT_EQ(ReadNote(child.notes), 'R');
  kill(child.pid, SIGTERM);
  EXPECT_EQ(WaitEnd(child.pid), SIGTERM);
  EXPECT_EQ(ReadNote(child.notes), '\0') << "no finish";
  close(child.notes);
}

}  // namespace
