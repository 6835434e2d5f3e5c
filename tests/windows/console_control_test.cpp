// The console's control events for the capture guard: Ctrl-C ends the process after the guarded
// work is finished. Each case runs in a process and a console of its own (a headless one under
// Wine, which passes control events all the same).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/ending_signal_guard.h"
#include "tests/windows/windows_test_support.h"

namespace {

// What the system's own handling of a console control event ends a program with.
const int kControlExit = static_cast<int>(STATUS_CONTROL_C_EXIT);

// A console of the process's own, not shared with the test runner.
bool NewConsole() {
  FreeConsole();
  return AllocConsole() != 0;
}

void Say(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

TEST(ConsoleControlDeathTest, CtrlCFinishesTheWorkThenEndsAsTheConsoleWould) {
  EXPECT_EXIT(
      {
        if (!NewConsole()) std::exit(90);
        static Platform::EndingSignalGuard guard;
        guard.Arm([] { Say("finished\n"); });
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(20000);
        std::exit(91);
      },
      ::testing::ExitedWithCode(kControlExit), "finished\n$");
}

TEST(ConsoleControlDeathTest, ASecondEventDuringTheFinishEndsAtOnce) {
  EXPECT_EXIT(
      {
        if (!NewConsole()) std::exit(90);
        static Platform::EndingSignalGuard guard;
        guard.Arm([] {
          Say("finishing\n");
          GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
          Sleep(20000);
          Say("the finish was not cut short\n");
        });
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(40000);
        std::exit(91);
      },
      ::testing::ExitedWithCode(kControlExit), "finishing\n$");
}

// The shell's own catcher, installed before the guard, keeps Ctrl-C for someone typing.
std::atomic<bool> gCaught{false};
BOOL WINAPI CatchInterrupt(DWORD control) {
  if (control != CTRL_C_EVENT) return FALSE;
  gCaught.store(true);
  return TRUE;
}

TEST(ConsoleControlDeathTest, CtrlCIsLeftToTheNextHandlerWhenItDoesNotFinish) {
  EXPECT_EXIT(
      {
        if (!NewConsole()) std::exit(90);
        SetConsoleCtrlHandler(CatchInterrupt, TRUE);
        static Platform::EndingSignalGuard guard;
        guard.Arm([] { Say("finished\n"); }, /*interruptFinishes=*/false);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        for (int waited = 0; waited < 10000 && !gCaught.load(); ++waited) Sleep(1);
        Sleep(200);  // a guard that took it too would have ended the process by now
        Say(gCaught.load() ? "caught\n" : "lost\n");
        std::exit(5);
      },
      ::testing::ExitedWithCode(5), "^caught\n$");
}

TEST(ConsoleControlDeathTest, ADisarmedGuardLeavesTheEventItsDefault) {
  EXPECT_EXIT(
      {
        if (!NewConsole()) std::exit(90);
        static Platform::EndingSignalGuard guard;
        guard.Arm([] { Say("finished\n"); });
        guard.Disarm();
        Say("disarmed\n");
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Sleep(20000);
        std::exit(91);
      },
      // Wine's own handling ends the process with status 0, the system's with its Ctrl-C status.
      [](int status) { return status == kControlExit || status == 0; }, "disarmed\n$");
}

}  // namespace
