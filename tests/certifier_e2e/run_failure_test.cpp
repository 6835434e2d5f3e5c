// Runs that cannot go on as planned: the service's event stream loses records (the test that is
// running fails with the internal error and the next one starts clean) or is slow to take Certifier
// on as a reader (nothing of the application's start may be missed), the application cannot be
// started at all, or the runtime refuses the per-frame events for the application's session (the
// run ends at once, and the application it launched goes first).

#include <gtest/gtest.h>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/certifier_e2e/orphan_catcher.h"

namespace CertifierE2E {
namespace {

TEST(CertifierLostEvents, LossFailsTheRunningTestAndTheNextTestStartsClean) {
  // A thousand records take the stream a few seconds (the compositor alone reports every vsync),
  // so the loss falls into the first test, which lasts more than ten.
  RuntimeSetup setup = WithBreakerBox();
  setup.serviceSwitches.push_back("--drop-events=1000");
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  const TestSupport::ProcessResult run =
      RunCertifier(runtime, OnlyTests({"TestSubmitFramesWhenVisible", "TestResponseToRecenterRequest"}));
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_TRUE(HasLines(run.err, "INTERNAL ERROR: Events Lost")) << transcript;
  EXPECT_EQ(CountLine(run.err, "INTERNAL ERROR: Events Lost"), Lines(run.err).size()) << "nothing else\n" << transcript;
  EXPECT_EQ(SummaryOf(run.out),
            (std::vector<std::string>{"TestSubmitFramesWhenVisible: Failed", "TestResponseToRecenterRequest: Passed"}))
      << transcript;
  // The frame test was cut short: it never reached its counts.
  EXPECT_EQ(run.out.find("INFO: Number of texture swap chains"), std::string::npos) << transcript;
}

TEST(CertifierEventStream, ServiceSlowToTakeTheReaderOnMissesNothingOfTheFirstApplication) {
  // The connection is complete long before the service sends on it; an application started in
  // between would create its session, and name its SDK version, unseen.
  RuntimeSetup setup = WithBreakerBox();
  setup.serviceSwitches.push_back("--subscriber-join-delay-ms=1000");
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestSdkVersion"}));
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(run.err, "") << transcript;
  EXPECT_TRUE(HasLines(run.out, "INFO: SDK version requested 1.13")) << transcript;
  EXPECT_EQ(SummaryOf(run.out), (std::vector<std::string>{"TestSdkVersion: Passed"})) << transcript;
}

TEST(CertifierApplicationStart, MissingProgramEndsTheRunWithStatusOneAndNoSummary) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  CertifierOptions options = OnlyTests({"TestSdkVersion", "TestVelmorDLLIncludes"});
  options.path = runtime.RunDir() + "/no-such-program";
  const TestSupport::ProcessResult run = RunCertifier(runtime, options);

  EXPECT_EQ(run.exitStatus, 1) << Transcript(run);
  EXPECT_EQ(run.out, "Starting TestSdkVersion\n") << "no verdict, no summary\n" << Transcript(run);
  EXPECT_EQ(run.err, "ERROR: Could not start the application.\nSystem Error Code: 2\nNo such file or directory\r\n\n");
}

TEST(CertifierFrequentEvents, RefusedRequestQuitsTheApplicationAndEndsTheRunWithStatusOne) {
  RuntimeSetup setup = WithBreakerBox();
  setup.serviceSwitches.push_back("--refuse-property=FrequentTelEventPid");
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  OrphanCatcher orphans;
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestSdkVersion", "TestVelmorDLLIncludes"}));
  const std::vector<pid_t> leftRunning = orphans.CollectRunning();
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 1) << transcript;
  EXPECT_TRUE(leftRunning.empty()) << "the application outlived Certifier\n" << transcript;
  EXPECT_EQ(run.err, "INTERNAL ERROR: Failed to request for frequent events.\n") << transcript;
  EXPECT_EQ(run.out.rfind("Starting TestSdkVersion\n", 0), 0u) << transcript;
  EXPECT_EQ(run.out.find("Test PASSED"), std::string::npos) << "the run ended inside the first test\n" << transcript;
  EXPECT_EQ(SummaryOf(run.out), std::nullopt) << transcript;
}

}  // namespace
}  // namespace CertifierE2E
