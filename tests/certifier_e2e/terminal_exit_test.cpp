// Every way an interactive run ends leaves the operator's terminal as it found it, and the ways
// that are not a crash leave no application behind. Certifier reads keys from a pseudo-terminal
// (which it switches to single keys without echo) during ErrorCaptureMode; the run then ends
// normally, through the immediate exit of a refused frequent-event request, by an operator's
// signal, or by a fatal signal. A signal the caller ignored (as nohup does) ends nothing.

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/certifier_e2e/orphan_catcher.h"

namespace CertifierE2E {
namespace {

constexpr int kLineLimitMs = 60000;
// Enough for a graceful quit that takes its full 30 s and a forced one after it.
constexpr int kExitLimitMs = 90000;

enum class Ending { Normal, RefusedFrequentEvents, Signal, IgnoredSignal };

struct ExitCase {
  const char* name;
  Ending ending;
  int signalNumber;  // with Ending::Signal and Ending::IgnoredSignal
  int exitStatus;
  bool applicationQuit;  // false: a crash, which cannot be expected to tidy up
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

// The modes a program can leave changed, as one comparable text.
std::string Modes(int terminalFd) {
  termios modes{};
  if (tcgetattr(terminalFd, &modes) != 0) return "unreadable";
  return "iflag " + std::to_string(modes.c_iflag) + " oflag " + std::to_string(modes.c_oflag) + " cflag " +
         std::to_string(modes.c_cflag) + " lflag " + std::to_string(modes.c_lflag) + " min " +
         std::to_string(modes.c_cc[VMIN]) + " time " + std::to_string(modes.c_cc[VTIME]);
}

std::string Shown(const TestSupport::ChildProcess& certifier) {
  return "--- standard output ---\n" + certifier.Output() + "--- standard error ---\n" + certifier.Errors();
}

class CertifierTerminalExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(CertifierTerminalExitTest, TerminalModesAreRestoredAndNoApplicationIsLeft) {
  const ExitCase& c = GetParam();
  RuntimeSetup setup = WithBreakerBox();
  if (c.ending == Ending::RefusedFrequentEvents) setup.serviceSwitches.push_back("--refuse-property=FrequentTelEventPid");
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  OrphanCatcher orphans;

  CertifierOptions options = OnlyTests({"ErrorCaptureMode"});
  options.loadTimeMs = std::nullopt;  // interactive: the keys come from the terminal
  TestSupport::ChildProcess certifier;
  // Certifier inherits an ignored signal from its caller.
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  if (c.ending == Ending::IgnoredSignal) {
    ASSERT_EQ(sigaction(c.signalNumber, &ignore, &saved), 0);
  }
  const bool started = StartCertifier(certifier, runtime, options);
  if (c.ending == Ending::IgnoredSignal) sigaction(c.signalNumber, &saved, nullptr);
  ASSERT_TRUE(started);
  const std::string before = Modes(certifier.TerminalFd());

  ASSERT_TRUE(certifier.WaitForOutput("Press the Enter key to start.\n", kLineLimitMs)) << Shown(certifier);
  ASSERT_NE(Modes(certifier.TerminalFd()), before) << "Certifier switched the terminal to single keys";
  // Sent before the run goes on: had it ended the run, the application would never be shown.
  if (c.ending == Ending::IgnoredSignal) {
    ASSERT_EQ(kill(certifier.Pid(), c.signalNumber), 0);
  }
  ASSERT_TRUE(certifier.Write("\n"));
  switch (c.ending) {
    case Ending::Normal:
    case Ending::IgnoredSignal:
      ASSERT_TRUE(certifier.WaitForOutput("INFO: Dismissing the health and safety warning\n", kLineLimitMs))
          << Shown(certifier);
      ASSERT_TRUE(certifier.Write("\x1b"));
      break;
    case Ending::RefusedFrequentEvents:
      break;
    case Ending::Signal:
      // The application runs once the framework shows its health-and-safety screen.
      ASSERT_TRUE(certifier.WaitForOutput("INFO: Dismissing the health and safety warning\n", kLineLimitMs))
          << Shown(certifier);
      ASSERT_EQ(kill(certifier.Pid(), c.signalNumber), 0);
      break;
  }
  const std::optional<int> status = certifier.WaitForExit(kExitLimitMs);
  const std::vector<pid_t> leftRunning = orphans.CollectRunning();

  ASSERT_TRUE(status.has_value()) << "Certifier did not end\n" << Shown(certifier);
  EXPECT_EQ(*status, c.exitStatus) << Shown(certifier);
  EXPECT_EQ(Modes(certifier.TerminalFd()), before) << Shown(certifier);
  if (c.applicationQuit) {
    EXPECT_TRUE(leftRunning.empty()) << "the application outlived Certifier\n" << Shown(certifier);
  }
}

// Waiting for Escape watches the application like every other wait: a crash fails the test at once.
TEST(CertifierErrorCapture, CrashWhileWaitingForEscapeFailsTheTest) {
  RuntimeSetup setup = WithBreakerBox("crash-after=8000");
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  CertifierOptions options = OnlyTests({"ErrorCaptureMode"});
  options.loadTimeMs = std::nullopt;
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(StartCertifier(certifier, runtime, options));
  ASSERT_TRUE(certifier.WaitForOutput("Press the Enter key to start.\n", kLineLimitMs)) << Shown(certifier);
  ASSERT_TRUE(certifier.Write("\n"));
  // No Escape is ever pressed.
  const std::optional<int> status = certifier.WaitForExit(kExitLimitMs);
  ASSERT_TRUE(status.has_value()) << "Certifier still waits for Escape\n" << Shown(certifier);
  EXPECT_EQ(*status, 0) << Shown(certifier);
  EXPECT_TRUE(HasLines(certifier.Errors(), "ERROR: Application crashed with exit code 134")) << Shown(certifier);
  EXPECT_EQ(certifier.Output().find("INFO: No errors received."), std::string::npos) << Shown(certifier);
  EXPECT_EQ(SummaryOf(certifier.Output()), (std::vector<std::string>{"ErrorCaptureMode: Failed"})) << Shown(certifier);
}

INSTANTIATE_TEST_SUITE_P(
    Certifier, CertifierTerminalExitTest,
    ::testing::Values(ExitCase{"Normal", Ending::Normal, 0, 0, true},
                      ExitCase{"ImmediateExit", Ending::RefusedFrequentEvents, 0, 1, true},
                      ExitCase{"Interrupt", Ending::Signal, SIGINT, 128 + SIGINT, true},
                      ExitCase{"Terminate", Ending::Signal, SIGTERM, 128 + SIGTERM, true},
                      ExitCase{"HangUp", Ending::Signal, SIGHUP, 128 + SIGHUP, true},
                      ExitCase{"IgnoredHangUp", Ending::IgnoredSignal, SIGHUP, 0, true},
                      ExitCase{"Crash", Ending::Signal, SIGSEGV, 128 + SIGSEGV, false}),
    [](const auto& info) { return std::string(info.param.name); });

// On the operator's terminal, what the application names arrives escaped: the transcript holds
// none of its escape sequences, C1 controls or carriage returns, only their \xNN spelling.
TEST(CertifierTerminalSafety, ApplicationStringsReachTheTerminalEscaped) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox("hostile-strings")));
  CertifierOptions options = OnlyTests({"TestSdkVersion", "TestPropertyAccess"});
  options.scaledTiming = true;
  options.streams = TestSupport::Streams::Terminal;
  const TestSupport::ProcessResult run = RunCertifier(runtime, options);
  const std::string& transcript = run.out;  // the terminal received everything
  EXPECT_EQ(run.exitStatus, 0) << transcript;
  for (const char* raw : {"\x1b]0;", "\x1b[2J", "\x1b[31m", "\xc2\x9b", "\rfake"}) {
    EXPECT_EQ(transcript.find(raw), std::string::npos) << "raw from the application: " << raw << "\n" << transcript;
  }
  EXPECT_NE(transcript.find("Hostile\\x1B]0;retitled\\x07\\x1B[2J"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace CertifierE2E
