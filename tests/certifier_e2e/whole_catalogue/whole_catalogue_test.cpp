// The whole catalogue against the well-behaved sample application, with a breaker box and no
// load wait: every test passes, each with its own progress lines, and the run ends with the summary.
// Its whole console output is that of passing_catalogue.txt, which the Windows stage holds the
// same run under Wine to: the two systems print the same lines.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/support/file_contents.h"

namespace CertifierE2E {
namespace {

// The dismissal of the health-and-safety screen is printed by the main thread while the event
// thread prints what the application reports about itself, so within its test it may come before
// or after those lines. Output is compared in two parts: the other lines in their order, and the
// test each dismissal belongs to.
constexpr const char* kDismissal = "INFO: Dismissing the health and safety warning";

struct SplitOutput {
  std::vector<std::string> ordered;      // every line but the dismissals
  std::vector<std::string> dismissedIn;  // the "Starting" line of each dismissal's test
};

SplitOutput SplitDismissals(const std::vector<std::string>& lines) {
  SplitOutput split;
  std::string test;
  for (const std::string& line : lines) {
    if (line.rfind("Starting ", 0) == 0) test = line;
    if (line == kDismissal) {
      split.dismissedIn.push_back(test);
    } else {
      split.ordered.push_back(line);
    }
  }
  return split;
}

struct SectionLines {
  const char* test;
  std::vector<std::string> lines;  // in this order, with any lines between them
};

// What each test prints on its way to "Test PASSED" (the numbers are checked separately).
const std::vector<SectionLines>& PassingSections() {
  static const std::vector<SectionLines> kSections = {
      {"TestSdkVersion",
       {"INFO: SDK version requested 1.13", "INFO: Engine Identification -",
        "Please verify that the SDK version reported above is at least 1.8 if the application is supposed to make "
        "any Grasp, Haptics or boundary system calls"}},
      {"TestVelmorDLLIncludes",
       {"INFO: Enumerating the DLLs loaded by the application and verifying that Velmor DLLs are loaded from the "
        "Velmor runtime directory."}},
      {"TestMismatchedAdapters", {}},
      {"TestLaunchIntoVR", {}},
      {"TestSubmitFramesWhenVisible",
       {"INFO: Waiting for the application to run for 0 seconds before testing begins..."}},
      {"TestSubmitFramesWhenNotVisible",
       {"INFO: Waiting for the application to run for 0 seconds before testing begins...",
        "INFO: Switching away to UM...", "INFO: Number of texture swap chains committed when not visible 0"}},
      {"TestResponseToRecenterRequest",
       {"INFO: Sending a request to recenter...", "INFO: Application successfully handled the recentering request"}},
      {"TestAppShouldQuit",
       {"INFO: Sending a request to quit...", "INFO: Application successfully called vlm_Destroy on request to quit"}},
      {"TestResponseToIadChanges",
       {"INFO: The application is calling vlm_GetRenderDesc at least once in 500ms",
        "INFO: The application is handling changes in Inter Axial Distance (IAD) correctly"}},
      {"TestPropertyAccess", {"INFO: Listening for property access violations for 30 seconds..."}},
      {"ErrorCaptureMode", {"Listening for errors...", "INFO: No errors received."}},
      {"TestResponseToDisplayLost",
       {"INFO: HDMI cable unplugged recorded.", "INFO: Checking if the application is submitting frames...",
        "INFO: HDMI cable attached and ready to use.", "INFO: Checking if the application is submitting frames..."}},
  };
  return kSections;
}

TEST(CertifierWholeCatalogue, WellBehavedApplicationPassesEveryTestInCatalogueOrder) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  const TestSupport::ProcessResult run = RunCertifier(runtime, {}, kWholeCatalogueLimitMs);
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(run.err, "") << "a well-behaved run reports no error\n" << transcript;

  std::vector<std::string> expectedSummary;
  for (const char* test : kCatalogue) expectedSummary.push_back(std::string(test) + ": Passed");
  EXPECT_EQ(SummaryOf(run.out), expectedSummary) << transcript;

  // Line by line as passing_catalogue.txt has them, a number where it has "{n}"; the dismissals
  // only within their tests.
  const SplitOutput expectedSplit = SplitDismissals(Lines(TestSupport::ReadFile(PASSING_CATALOGUE_PATH)));
  const SplitOutput printedSplit = SplitDismissals(Lines(run.out));
  const std::vector<std::string>& expected = expectedSplit.ordered;
  const std::vector<std::string>& printed = printedSplit.ordered;
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(printedSplit.dismissedIn, expectedSplit.dismissedIn) << transcript;
  EXPECT_EQ(printed.size(), expected.size()) << transcript;
  for (size_t i = 0; i < std::min(printed.size(), expected.size()); ++i) {
    if (!LineMatches(printed[i], expected[i])) {
      ADD_FAILURE() << "line " << i + 1 << " (dismissals left out) is \"" << printed[i] << "\", expected \""
                    << expected[i] << "\"\n"
                    << transcript;
      break;
    }
  }

  std::vector<std::string> starts;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("Starting ", 0) == 0) starts.push_back(line.substr(9));
  }
  EXPECT_EQ(starts, std::vector<std::string>(kCatalogue.begin(), kCatalogue.end())) << transcript;

  for (const SectionLines& expected : PassingSections()) {
    SCOPED_TRACE(expected.test);
    const std::string section = SectionOf(run.out, expected.test);
    std::vector<std::string> lines = expected.lines;
    lines.insert(lines.end(), {"INFO: Cleaning up...", "Test PASSED", ""});
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(section, lines, missing)) << "missing \"" << missing << "\" in:\n" << section;
    EXPECT_EQ(CountLine(section, "Test PASSED"), 1u) << section;
  }

  // A box was found, so no operator is asked and the probe says nothing.
  EXPECT_EQ(run.out.find("Please unplug"), std::string::npos) << transcript;
  EXPECT_EQ(run.out.find("Could not find breakerbox"), std::string::npos) << transcript;

  // The SDK test's engine block: four tab-indented lines, then the empty line its trailing line
  // feed makes.
  EXPECT_TRUE(HasLines(SectionOf(run.out, "TestSdkVersion"),
                       "INFO: Engine Identification -\n\tEngineName: VelmorSampleEngine\n"
                       "\tEnginePluginName: vlm-sample-app\n\tEnginePluginVersion: 1.0.0\n\tEngineVersion: 1.13.0\n"))
      << transcript;

  const double firstFrame =
      NumberAfter(SectionOf(run.out, "TestLaunchIntoVR"), "INFO: Time taken to submit the first frame: ", " seconds");
  EXPECT_GE(firstFrame, 0.0) << transcript;
  EXPECT_LE(firstFrame, 4.0) << transcript;
  const std::optional<std::string> firstFrameText = ValueAfter(run.out, "INFO: Time taken to submit the first frame: ");
  ASSERT_TRUE(firstFrameText.has_value());
  EXPECT_EQ(firstFrameText->size() - firstFrameText->find('.'), std::string(".000000 seconds").size())
      << "six decimals: " << *firstFrameText;

  const std::string visible = SectionOf(run.out, "TestSubmitFramesWhenVisible");
  EXPECT_GT(NumberAfter(visible, "INFO: Number of texture swap chains committed when visible "), 0) << visible;
  const std::string lost = SectionOf(run.out, "TestResponseToDisplayLost");
  const double lostErrors = NumberAfter(lost, "INFO: Num display lost errors ");
  EXPECT_GE(lostErrors, 0) << lost;
  EXPECT_LE(lostErrors, 10) << lost;
  EXPECT_GT(NumberAfter(lost, "INFO: Number of frames submitted after recovering from display lost "), 0) << lost;
}

}  // namespace
}  // namespace CertifierE2E
