// Certifier keeping each test's events (--capture_dir): a failing test's capture shows its fault,
// a run ended by a signal still leaves a whole capture, and a folder that cannot be made ends the
// run before it starts.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/certifier/junit_check.h"
#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/certifier_e2e/test_capture_file.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace CertifierE2E {
namespace {

constexpr int kLineLimitMs = 60000;

// An application that never submits a frame fails TestLaunchIntoVR; its capture has the
// compositor's frames and none of the application's, where the passing test before it has both.
TEST(CertifierCaptures, AFailingTestsCaptureShowsItsFault) {
  TestSupport::TempDir work;
  const std::string folder = work.Path() + "/captures/of/this/run";  // made as it is needed
  {
    SimulatedRuntime runtime;
    ASSERT_TRUE(runtime.Start(WithBreakerBox()));
    const TestSupport::ProcessResult good =
        RunCertifier(runtime, OnlyTests({"TestSdkVersion"}, {"--capture_dir", folder}));
    ASSERT_EQ(good.exitStatus, 0) << Transcript(good);
  }
  {
    SimulatedRuntime faulty;
    ASSERT_TRUE(faulty.Start(WithBreakerBox("no-frames")));
    const TestSupport::ProcessResult bad =
        RunCertifier(faulty, OnlyTests({"TestLaunchIntoVR"}, {"--capture_dir", folder}));
    ASSERT_NE(bad.out.find("TestLaunchIntoVR: Failed"), std::string::npos) << Transcript(bad);
  }

  std::string problem;
  const std::optional<TestCaptureFile> passed = ReadTestCapture(folder + "/TestSdkVersion.json", problem);
  ASSERT_TRUE(passed.has_value()) << problem;
  EXPECT_TRUE(passed->hasStats);
  EXPECT_GT(passed->Count("VSync"), 0u);
  EXPECT_GT(passed->Count("EndFrameAppTiming"), 0u) << "the sample application submits frames";
  EXPECT_EQ(passed->Count("AppConnect"), 1u) << "the test's own application, connecting once";

  const std::optional<TestCaptureFile> failed = ReadTestCapture(folder + "/TestLaunchIntoVR.json", problem);
  ASSERT_TRUE(failed.has_value()) << problem;
  EXPECT_TRUE(failed->hasStats);
  EXPECT_GT(failed->Count("VSync"), 0u) << "the compositor went on";
  EXPECT_EQ(failed->Count("EndFrameAppTiming"), 0u) << "the application never submitted a frame";
  EXPECT_EQ(failed->Count("AppConnect"), 1u);
}

// The capture of the test a signal ended is finished before the process ends: a whole document,
// named by the report.
TEST(CertifierCaptures, ARunEndedBySignalLeavesAWholeCaptureNamedByTheReport) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const std::string folder = runtime.RunDir() + "/captures";
  const std::string report = runtime.RunDir() + "/certifier-report.xml";
  CertifierOptions options =
      OnlyTests({"TestSdkVersion", "ErrorCaptureMode"}, {"--junit", report, "--capture_dir", folder});
  options.loadTimeMs = std::nullopt;  // ErrorCaptureMode waits for Escape, which never comes
  TestSupport::ChildProcess certifier;
  ASSERT_TRUE(certifier.Start(CertifierPath(), CertifierArguments(options),
                              {.environment = runtime.Environment()}));
  ASSERT_TRUE(certifier.WaitForOutput("Starting ErrorCaptureMode\n", kLineLimitMs)) << certifier.Output();
  const size_t from = certifier.Output().find("Starting ErrorCaptureMode\n");
  ASSERT_TRUE(certifier.WaitForOutput("Press the Enter key to start.\n", kLineLimitMs, from)) << certifier.Output();
  ASSERT_TRUE(certifier.Write("\n"));
  ASSERT_TRUE(certifier.WaitForOutput("Listening for errors...\n", kLineLimitMs, from)) << certifier.Output();
  // The test's line comes before it starts the application and its capture: the signal is to end a
  // test whose capture is open.
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return std::filesystem::exists(folder + "/ErrorCaptureMode.json"); },
                                     std::chrono::milliseconds(kLineLimitMs)))
      << certifier.Output();
  ASSERT_EQ(kill(certifier.Pid(), SIGTERM), 0);
  const std::optional<int> status = certifier.WaitForExit(90000);
  ASSERT_TRUE(status.has_value()) << certifier.Output();
  EXPECT_EQ(*status, 128 + SIGTERM) << certifier.Output() << certifier.Errors();

  for (const char* test : {"TestSdkVersion", "ErrorCaptureMode"}) {
    SCOPED_TRACE(test);
    const std::string path = folder + "/" + test + ".json";
    std::string problem;
    const std::optional<TestCaptureFile> capture = ReadTestCapture(path, problem);
    ASSERT_TRUE(capture.has_value()) << problem;
    EXPECT_TRUE(capture->hasStats);
    // The signal may end the second test before its event thread's first batch: only the test
    // that ran to its verdict is sure to hold frames.
    if (std::string(test) == "TestSdkVersion") {
      EXPECT_GT(capture->Count("VSync"), 0u);
    }
  }
  ASSERT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  ASSERT_EQ(suite->cases.size(), 2u);
  EXPECT_EQ(suite->cases[1].outcome, "error");
  EXPECT_TRUE(HasLines(suite->cases[1].out, "[[ATTACHMENT|" + folder + "/ErrorCaptureMode.json]]"))
      << suite->cases[1].out;
  EXPECT_EQ(suite->cases[1].properties, (std::map<std::string, std::string>{
                                            {"capture", folder + "/ErrorCaptureMode.json"}}));
}

TEST(CertifierCaptures, AFolderThatCannotBeMadeEndsTheRunBeforeItStarts) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const std::string blocker = runtime.RunDir() + "/not-a-folder";
  std::ofstream(blocker) << "a file where the folder would go";
  const TestSupport::ProcessResult run =
      RunCertifier(runtime, OnlyTests({"TestSdkVersion"}, {"--capture_dir", blocker + "/captures"}));
  EXPECT_EQ(run.exitStatus, 1) << Transcript(run);
  EXPECT_EQ(run.err.rfind("ERROR: Unable to create capture folder " + blocker + "/captures: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out.find("Starting "), std::string::npos) << run.out;
}

}  // namespace
}  // namespace CertifierE2E
