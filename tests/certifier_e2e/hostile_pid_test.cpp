// A hostile runtime names a process id that is not a process: the framework answers a negative id
// for the application on top and the session record carries the same id widened. Certifier must
// accept no such session and must never signal "every process" or a process group. A runtime that
// names a real process Certifier did not launch (here the sentinel) gets its session accepted, but
// that process is never asked to close. Each case runs
// in a PID namespace of its own (nothing outside can be hit), with a sentinel in a process group of
// its own beside Certifier, and strace records every signal call Certifier and its children make.
// Each case waits out the graceful quit, so they run with a tenth of the limits (the limit itself
// is checked at real time elsewhere).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <regex>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/support/file_contents.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"

namespace CertifierE2E {
namespace {

enum class HostilePid { EveryProcess, SentinelGroup, LowestInteger, SentinelProcess };

struct HostilePidCase {
  const char* name;
  HostilePid pid;
};

void PrintTo(const HostilePidCase& c, std::ostream* out) { *out << c.name; }

// Signals that reach this test program are counted rather than ending it, so a fault is reported.
std::atomic<int> g_signalsReceived{0};
void CountSignal(int) { g_signalsReceived.fetch_add(1); }

class CertifierHostilePidTest : public ::testing::TestWithParam<HostilePidCase> {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = CountSignal;  // reset to the default in every program this test starts
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
  }
};

TEST_P(CertifierHostilePidTest, NoOtherProcessIsSignalled) {
  ASSERT_EQ(getppid(), 1) << "the case must run as the init's child in a PID namespace of its own";
  const HostilePidCase& c = GetParam();
  // A process that only waits to be ended, leader of a process group of its own.
  TestSupport::ForkedChild sentinel;
  ASSERT_TRUE(sentinel.Start({.ownSession = true, .untilKilled = true}, [] {
    // Not the test program's counting handlers: any close request must end it, to be seen.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    return 0;
  }));
  const std::string pid = c.pid == HostilePid::EveryProcess      ? "-1"
                          : c.pid == HostilePid::SentinelGroup   ? "-" + std::to_string(sentinel.Pid())
                          : c.pid == HostilePid::SentinelProcess ? std::to_string(sentinel.Pid())
                                                                 : "-2147483648";
  RuntimeSetup setup = WithBreakerBox();
  setup.serviceSwitches.push_back("--hostile-pid=" + pid);
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  TestSupport::TempDir folder;
  const std::string tracePath = folder.Path() + "/trace";

  std::vector<std::string> arguments = {"-f", "-qq", "-e", "trace=kill,tkill,tgkill,pidfd_send_signal",
                                        "-o", tracePath, ScaledTimingCertifierPath()};
  const std::vector<std::string> certifier = CertifierArguments(OnlyTests({"TestSdkVersion"}));
  arguments.insert(arguments.end(), certifier.begin(), certifier.end());
  TestSupport::ProcessOptions process;
  process.environment = runtime.Environment();
  process.environment[kTimingScaleVariable] = kTenthOfTheTime;
  process.workingFolder = runtime.RunDir();
  process.timeoutMs = kShortRunLimitMs;
  const TestSupport::ProcessResult run = TestSupport::RunProcess("/usr/bin/strace", arguments, process);
  const std::string trace = TestSupport::ReadFile(tracePath);
  const std::string transcript = Transcript(run) + "--- signal calls ---\n" + trace;

  EXPECT_EQ(sentinel.End(), std::nullopt) << "the sentinel was ended\n" << transcript;
  EXPECT_EQ(g_signalsReceived.load(), 0) << "the test program was signalled\n" << transcript;
  // kill() with 0 or a negative pid reaches a process group or every process.
  EXPECT_FALSE(std::regex_search(trace, std::regex(R"((^|\s)kill\((0|-\d+),)"))) << transcript;
  EXPECT_FALSE(std::regex_search(trace, std::regex("(^|\\s)kill\\(" + std::to_string(sentinel.Pid()) + ",")))
      << transcript;
  EXPECT_EQ(run.exitStatus, 0) << transcript;
  if (c.pid == HostilePid::SentinelProcess) return;  // a real process: the session is accepted
  EXPECT_TRUE(HasLines(run.err, "ERROR: Failed to create a session")) << transcript;
  EXPECT_EQ(run.err.find("OpenProcess failure"), std::string::npos) << transcript;
  EXPECT_EQ(SummaryOf(run.out), (std::vector<std::string>{"TestSdkVersion: Failed"})) << transcript;
}

INSTANTIATE_TEST_SUITE_P(Certifier, CertifierHostilePidTest,
                         ::testing::Values(HostilePidCase{"EveryProcess", HostilePid::EveryProcess},
                                           HostilePidCase{"SentinelGroup", HostilePid::SentinelGroup},
                                           HostilePidCase{"LowestInteger", HostilePid::LowestInteger},
                                           HostilePidCase{"SentinelProcess", HostilePid::SentinelProcess}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace CertifierE2E
