// Runs that depend on the machine and the operator: one display adapter, no breaker box (the test
// plays the operator at the service's debug console), and interactive use on a terminal.

#include <gtest/gtest.h>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/support/debug_client.h"

namespace CertifierE2E {
namespace {

RuntimeSetup OneAdapter() {
  RuntimeSetup setup = WithBreakerBox();
  setup.adapters = "one";
  return setup;
}

TEST(CertifierOneAdapter, AdapterTestPrintsItsNoticeAloneAndNoVerdict) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(OneAdapter()));
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestMismatchedAdapters"}));
  // The application is never started; with no test recorded there is no summary at all.
  EXPECT_EQ(run.exitStatus, 0) << Transcript(run);
  EXPECT_EQ(run.out, "Starting TestMismatchedAdapters\n" + std::string(kOneAdapterNotice) + "\n\n");
  EXPECT_EQ(run.err, "");
}

TEST(CertifierOneAdapter, SummaryLeavesTheAdapterTestOutWhileTheRunGoesOn) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(OneAdapter()));
  const TestSupport::ProcessResult run =
      RunCertifier(runtime, OnlyTests({"TestVelmorDLLIncludes", "TestMismatchedAdapters", "TestLaunchIntoVR"}));
  const std::string transcript = Transcript(run);
  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(SectionOf(run.out, "TestMismatchedAdapters"),
            "Starting TestMismatchedAdapters\n" + std::string(kOneAdapterNotice) + "\n\n")
      << transcript;
  EXPECT_EQ(SummaryOf(run.out), (std::vector<std::string>{"TestVelmorDLLIncludes: Passed", "TestLaunchIntoVR: Passed"}))
      << transcript;
  EXPECT_EQ(run.err, "") << transcript;
}

// A prompt or progress line must show up well within this.
constexpr int kLineLimitMs = 60000;
// How long a run is watched to see that it does NOT go on by itself.
constexpr int kStandStillMs = 2000;

// The operator at the service's debug console: plugs and unplugs the headset's cable.
class CableOperator {
 public:
  // The service takes debug commands only from a client that asked for debug mode.
  bool Connect() { return console_.Connect() && console_.SetDbgMode() == 0; }
  // True when the service took the command.
  bool SwitchCable(bool plugged, std::string& reply) {
    int64_t status = -1;
    reply = console_.Run(plugged ? "display.hdmi 1" : "display.hdmi 0", status);
    return status == 0;
  }

 private:
  TestSupport::DebugClient console_;
};

std::string Shown(const TestSupport::ChildProcess& certifier) {
  return "--- standard output ---\n" + certifier.Output() + "--- standard error ---\n" + certifier.Errors();
}

TEST(CertifierWithoutBreakerBox, OperatorIsAskedToUnplugAndReplugTheCable) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(RuntimeSetup{}));  // no box on any port
  CableOperator cable;
  ASSERT_TRUE(cable.Connect());
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(StartCertifier(certifier, runtime, OnlyTests({"TestResponseToDisplayLost"})));

  ASSERT_TRUE(certifier.WaitForOutput("Please unplug the HDMI cable of the headset from the CPU.\n", kLineLimitMs))
      << Shown(certifier);
  // Nothing goes on until the operator has done it.
  EXPECT_FALSE(certifier.WaitForOutput("INFO: Checking if the application", kStandStillMs)) << Shown(certifier);
  std::string reply;
  ASSERT_TRUE(cable.SwitchCable(false, reply)) << reply;
  EXPECT_EQ(reply, "HDMI cable unplugged");

  ASSERT_TRUE(certifier.WaitForOutput("Please plug the HDMI cable of the headset back in the CPU.\n", kLineLimitMs))
      << Shown(certifier);
  ASSERT_TRUE(cable.SwitchCable(true, reply)) << reply;
  EXPECT_EQ(reply, "HDMI cable plugged in");

  const std::optional<int> status = certifier.WaitForExit(kLineLimitMs);
  ASSERT_TRUE(status.has_value()) << Shown(certifier);
  EXPECT_EQ(*status, 0) << Shown(certifier);
  const std::string& out = certifier.Output();
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(
      out,
      {"Could not find breakerbox attached to any COM port", "Starting TestResponseToDisplayLost",
       "Please unplug the HDMI cable of the headset from the CPU.", "INFO: HDMI cable unplugged recorded.",
       "INFO: Checking if the application is submitting frames...",
       "Please plug the HDMI cable of the headset back in the CPU.", "INFO: HDMI cable attached and ready to use.",
       "INFO: Checking if the application is submitting frames...", "Test PASSED"},
      missing))
      << "missing \"" << missing << "\"\n"
      << Shown(certifier);
  EXPECT_TRUE(HasLines(out, "INFO: Num display lost errors {n}")) << Shown(certifier);
  EXPECT_EQ(SummaryOf(out), std::vector<std::string>{"TestResponseToDisplayLost: Passed"}) << Shown(certifier);
  EXPECT_EQ(certifier.Errors(), "ERROR: Unable to set up breaker box, will not use breaker box for tests.\n");
}

// Without --load_time_ms the operator starts each test with Enter, and ends the error capture
// with Escape; the keys come from the terminal Certifier runs on.
TEST(CertifierInteractive, EnterStartsTestsAndEscapeEndsTheErrorCapture) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  CertifierOptions options = OnlyTests({"TestSubmitFramesWhenVisible", "ErrorCaptureMode"}, {"-v"});
  options.loadTimeMs = std::nullopt;
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(StartCertifier(certifier, runtime, options));

  const std::string loadPrompt = "Advance past any loading screens and press the Enter key to begin testing.\n";
  ASSERT_TRUE(certifier.WaitForOutput(loadPrompt, kLineLimitMs)) << Shown(certifier);
  EXPECT_FALSE(certifier.WaitForOutput("INFO: Starting test...", kStandStillMs)) << "started without Enter";
  ASSERT_TRUE(certifier.Write("\r"));
  ASSERT_TRUE(certifier.WaitForOutput("INFO: Starting test...\n", kLineLimitMs)) << Shown(certifier);

  // An Enter pressed while the frame test runs (for 10 s) must not start the next test's capture.
  ASSERT_TRUE(certifier.Write("\n"));
  const std::string capturePrompt =
      "In this test, you can navigate through the application andthe validator will output all the errors it "
      "encounters.\nPress the ESC key to exit the test when done.\nPress the Enter key to start.\n";
  ASSERT_TRUE(certifier.WaitForOutput(capturePrompt, kLineLimitMs)) << Shown(certifier);
  const size_t promptEnd = certifier.Output().find(capturePrompt) + capturePrompt.size();
  EXPECT_FALSE(certifier.WaitForOutput("Listening for errors...", kStandStillMs, promptEnd))
      << "the early Enter started the capture\n"
      << Shown(certifier);
  ASSERT_TRUE(certifier.Write("\r"));
  ASSERT_TRUE(certifier.WaitForOutput("Listening for errors...\n", kLineLimitMs, promptEnd)) << Shown(certifier);

  // The capture runs until Escape, however long that takes.
  ASSERT_TRUE(certifier.WaitForOutput("INFO: Session Created\n", kLineLimitMs, promptEnd)) << Shown(certifier);
  EXPECT_FALSE(certifier.WaitForOutput("INFO: Cleaning up...", kStandStillMs, promptEnd)) << Shown(certifier);
  ASSERT_TRUE(certifier.Write("\x1b"));
  ASSERT_TRUE(certifier.WaitForOutput("INFO: No errors received.\n", kLineLimitMs, promptEnd)) << Shown(certifier);

  const std::optional<int> status = certifier.WaitForExit(kLineLimitMs);
  ASSERT_TRUE(status.has_value()) << Shown(certifier);
  EXPECT_EQ(*status, 0) << Shown(certifier);
  EXPECT_EQ(SummaryOf(certifier.Output()),
            (std::vector<std::string>{"TestSubmitFramesWhenVisible: Passed", "ErrorCaptureMode: Passed"}))
      << Shown(certifier);
  EXPECT_EQ(CountLine(certifier.Output(), "Advance past any loading screens and press the Enter key to begin testing."),
            1u);
  EXPECT_EQ(certifier.Errors(), "");
}

// An application that quits by itself during the interactive error capture ends the capture as the
// ESC key would: one line says so, and the errors received until then decide the verdict.
struct CleanQuitCase {
  const char* name;
  const char* faults;
  bool passes;
};

class CertifierInteractiveCleanQuit : public ::testing::TestWithParam<CleanQuitCase> {};

TEST_P(CertifierInteractiveCleanQuit, EndsTheCaptureAndJudgesTheErrorsReceived) {
  const CleanQuitCase& c = GetParam();
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox(c.faults)));
  CertifierOptions options = OnlyTests({"ErrorCaptureMode"});
  options.loadTimeMs = std::nullopt;
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(StartCertifier(certifier, runtime, options));

  ASSERT_TRUE(certifier.WaitForOutput("Press the Enter key to start.\n", kLineLimitMs)) << Shown(certifier);
  ASSERT_TRUE(certifier.Write("\r"));
  const std::optional<int> status = certifier.WaitForExit(kShortRunLimitMs);
  ASSERT_TRUE(status.has_value()) << "waited for the ESC key after the application had quit\n" << Shown(certifier);
  EXPECT_EQ(*status, 0) << Shown(certifier);
  EXPECT_EQ(CountLine(certifier.Output(), "INFO: The application quit before the ESC key was pressed."), 1u)
      << Shown(certifier);
  EXPECT_EQ(CountLine(certifier.Output(), "INFO: No errors received."), c.passes ? 1u : 0u) << Shown(certifier);
  EXPECT_EQ(SummaryOf(certifier.Output()),
            std::vector<std::string>{std::string("ErrorCaptureMode: ") + (c.passes ? "Passed" : "Failed")})
      << Shown(certifier);
  EXPECT_EQ(certifier.Errors().find("crashed"), std::string::npos) << Shown(certifier);
}

INSTANTIATE_TEST_SUITE_P(Certifier, CertifierInteractiveCleanQuit,
                         ::testing::Values(CleanQuitCase{"WithoutErrors", "exit-after=8000", true},
                                           CleanQuitCase{"AfterErrors", "runtime-errors,exit-after=8000", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace CertifierE2E
