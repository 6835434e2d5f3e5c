// The whole catalogue as a CI job runs it: with the JUnit report, the failing exit status on
// request and each test's capture kept, the console output and the status are those of a plain
// run, the report has every test with its share of the run's time, and each test's capture holds
// its own events, named by its test case. The plain whole-catalogue run keeps the real limits;
// this one runs with a tenth of the windows.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/certifier/junit_check.h"
#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/certifier_e2e/test_capture_file.h"

namespace CertifierE2E {
namespace {

TEST(CertifierWholeCatalogue, JUnitReportHasEveryTestPassedAndTheirTimesMakeUpTheRun) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const std::string report = runtime.RunDir() + "/certifier-report.xml";
  const std::string captures = runtime.RunDir() + "/captures";
  CertifierOptions options;
  options.extraArguments = {"--junit", report, "--exit_nonzero_on_failure", "--capture_dir", captures};
  options.scaledTiming = true;
  const auto start = std::chrono::steady_clock::now();
  const TestSupport::ProcessResult run = RunCertifier(runtime, options, kWholeCatalogueLimitMs);
  const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(run.err, "") << transcript;
  std::vector<std::string> expectedSummary;
  for (const char* test : kCatalogue) expectedSummary.push_back(std::string(test) + ": Passed");
  EXPECT_EQ(SummaryOf(run.out), expectedSummary) << transcript;

  ASSERT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 12, .failures = 0, .errors = 0, .skipped = 0}));
  EXPECT_EQ(JUnitCheck::Names(*suite), std::vector<std::string>(kCatalogue.begin(), kCatalogue.end()));

  double sum = 0.0;
  for (const JUnitCheck::TestCase& testCase : suite->cases) {
    EXPECT_EQ(testCase.outcome, "passed") << testCase.name;
    EXPECT_EQ(testCase.classname, "Certifier");
    EXPECT_EQ(testCase.err, "") << testCase.name;
    EXPECT_GT(testCase.time, 0.0) << testCase.name;
    EXPECT_TRUE(HasLines(testCase.out, "Starting " + testCase.name)) << testCase.out;
    EXPECT_EQ(CountLine(testCase.out, "Test PASSED"), 1u) << testCase.out;
    sum += testCase.time;
  }
  const double suiteSeconds = std::stod(suite->attributes.at("time"));
  // The tests are nearly all of the run; the rest is bringing the runtime up and down.
  EXPECT_LE(suiteSeconds, wallSeconds);
  EXPECT_GE(suiteSeconds, 0.9 * wallSeconds);
  EXPECT_LE(sum, suiteSeconds);
  EXPECT_GE(sum, 0.9 * suiteSeconds) << "tests " << sum << " s of a " << suiteSeconds << " s run";

  // Twelve whole captures, one per test, each named by its test case; one test's frames end
  // before the next test's begin, since each capture runs from its test's start to its verdict.
  double previousVSync = 0.0;
  for (const JUnitCheck::TestCase& testCase : suite->cases) {
    SCOPED_TRACE(testCase.name);
    const std::string path = captures + "/" + testCase.name + ".json";
    EXPECT_TRUE(HasLines(testCase.out, "[[ATTACHMENT|" + path + "]]")) << testCase.out;
    EXPECT_EQ(testCase.properties.at("capture"), path);
    std::string problem;
    const std::optional<TestCaptureFile> capture = ReadTestCapture(path, problem);
    ASSERT_TRUE(capture.has_value()) << problem;
    EXPECT_TRUE(capture->hasStats);
    ASSERT_GT(capture->Count("VSync"), 0u);
    EXPECT_EQ(capture->Count("AppConnect"), 1u) << "each test's own application, connecting once";
    const std::vector<double> vsyncs = capture->Times("VSync");
    EXPECT_GT(vsyncs.front(), previousVSync);
    previousVSync = vsyncs.back();
    if (testCase.name == "TestSubmitFramesWhenNotVisible") {
      EXPECT_GT(capture->Count("AppCompositorFocus"), 0u) << "the switch away to the home application";
    }
  }
}

}  // namespace
}  // namespace CertifierE2E
