// capture-report check: each budget on a figure of the summary met at its value and missed one
// step below it, for every process or one; the lines name the measured value and its process;
// a command line or a capture that cannot be checked gets status 2; the JUnit report has one
// testcase per budget and validates against the schema.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/capture_report/planned_capture.h"
#include "tests/capture_report/report_run.h"
#include "tests/certifier/junit_check.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace CaptureReportTest;

// Process 4242: intervals p50 10.004, p90 11.004, p99 12.004, max 16.004 ms (one over the 15 ms
// limit of the 100 Hz display), CPU 1.5 ms and GPU 1.25 ms a frame, one lost frame.
PlannedProcess First() {
  // With groups of 50, 40, 9 and 1 out of 100 intervals, the percentiles in the comment above fall
  // on the first three group values.
  return {4242, Intervals({{50, 10.004}, {40, 11.004}, {9, 12.004}, {1, 16.004}}), 1.5, 1.25, 1};
}

// Process 5151: slower: p50 12.004, p90 and p99 13.004, max 20.004 ms (over budget), CPU 2 ms,
// GPU 1.5 ms, two lost frames.
PlannedProcess Second() {
  // The groups are 50, 49 and 1, so the 90th and 99th smallest intervals are both in the second
  // group and p90 equals p99.
  return {5151, Intervals({{50, 12.004}, {49, 13.004}, {1, 20.004}}), 2.0, 1.5, 2};
}

// The fixture shared by the check tests. Each test gets its own temporary directory holding two
// captures: one_ with First() alone and two_ with First() then Second().
class CheckTest : public ::testing::Test {
 protected:
  // ASSERT stops the test if a capture cannot be written, so no check runs against a missing file.
  void SetUp() override {
    ASSERT_TRUE(TestSupport::WriteFile(one_, PlannedCapture({First()})));
    ASSERT_TRUE(TestSupport::WriteFile(two_, PlannedCapture({First(), Second()})));
  }

  // This member is declared before the paths because they are built from it and need it
  // constructed first.
  TestSupport::TempDir work_;
  const std::string one_ = work_ / "one.json";
  const std::string two_ = work_ / "two.json";
};

// A figure's value in First(), one step (the summary's last digit) above the largest budget it
// misses.
struct Known {
  // The summary figure's name, spelled as the --budget option takes it.
  const char* figure;
  const char* value;
  const char* below;  // one step less
  // Appended after each value in the expected lines; counts have none.
  const char* unit;
};

// The millisecond figures print three decimals, so one step is 0.001, and counts step by 1.
// overBudget is 1 because only the 16.004 ms interval exceeds the 15 ms limit.
const Known kFirstFigures[] = {
    {"frameIntervalMs.p50", "10.004", "10.003", " ms"}, {"frameIntervalMs.p90", "11.004", "11.003", " ms"},
    {"frameIntervalMs.p99", "12.004", "12.003", " ms"}, {"frameIntervalMs.max", "16.004", "16.003", " ms"},
    {"cpuMs.p50", "1.500", "1.499", " ms"},             {"cpuMs.p90", "1.500", "1.499", " ms"},
    {"cpuMs.p99", "1.500", "1.499", " ms"},             {"cpuMs.max", "1.500", "1.499", " ms"},
    {"gpuMs.p50", "1.250", "1.249", " ms"},             {"gpuMs.p90", "1.250", "1.249", " ms"},
    {"gpuMs.p99", "1.250", "1.249", " ms"},             {"gpuMs.max", "1.250", "1.249", " ms"},
    {"lost", "1", "0", ""},                             {"overBudget", "1", "0", ""},
};

// Parameterised over kFirstFigures and checked against the one-process capture.
class KnownFigureTest : public CheckTest, public ::testing::WithParamInterface<Known> {};

// Each figure is checked twice: at its own value, where the budget is met with status 0, and one
// step below, where it is missed with status 1.
TEST_P(KnownFigureTest, IsMetAtItsValueAndMissedOneStepBelow) {
  const Known& known = GetParam();
  const std::string figure = known.figure;
  // The measured part is the same in both runs; only the limit and the verdict change.
  const std::string measured = std::string(known.value) + known.unit + " in application 1 (process 4242)";
  for (const auto& [limit, status, verdict] :
       {std::tuple{known.value, 0, "met"}, std::tuple{known.below, 1, "MISSED"}}) {
    const ReportRun run = Report({"check", one_, "--budget", figure + "=" + limit});
    EXPECT_EQ(run.status, status) << figure << "=" << limit << "\n" << run.err;
    // The expected output is a header naming the capture and scope, then one line per budget with
    // the limit printed as given, then a tally of met or missed budgets out of the total.
    EXPECT_EQ(run.out, one_ + ": 1 budget for every application process (1)\n" + figure + " at most " + limit +
                           known.unit + ": " + verdict + ", " + measured + "\n" +
                           (status == 0 ? "met: 1 of 1\n" : "MISSED: 1 of 1\n"));
    // A missed budget is a normal outcome, so nothing goes to standard error.
    EXPECT_EQ(run.err, "");
  }
}

// gtest test names may hold only letters, digits and underscores, so the dots are removed:
// frameIntervalMs.p50 becomes frameIntervalMsp50.
INSTANTIATE_TEST_SUITE_P(Table, KnownFigureTest, ::testing::ValuesIn(kFirstFigures),
                         [](const auto& info) {
                           std::string name = info.param.figure;
                           std::erase(name, '.');
                           return name;
                         });

// Budgets for every process hold for the worst of them; --process N checks the N-th only.
struct Scope {
  // The test's name; the rest of the row holds the options, the expected status and the expected
  // report.
  const char* name;
  std::vector<std::string> arguments;  // after the capture
  // 0 when every budget is met, 1 when any is missed.
  int status;
  std::string scope;               // the first line's, after "N budgets for "
  // One line per budget followed by the tally, so the budget count is lines.size() - 1.
  std::vector<std::string> lines;  // after the first
};

// Across every process the worst value decides. Second() has a p99 of 13.004 and two lost frames,
// so limits at those values are met and 13.003 misses. --process 1 measures only First()'s p99 of
// 12.004, and --process 2 checks Second()'s CPU of 2.000 ms against 1.999.
const Scope kScopes[] = {
    {"EveryProcessMeetsAtTheWorstValue",
     {"--budget", "frameIntervalMs.p99=13.004", "--budget", "lost=2"},
     0,
     "every application process (2)",
     {"frameIntervalMs.p99 at most 13.004 ms: met, 13.004 ms in application 2 (process 5151)",
      "lost at most 2: met, 2 in application 2 (process 5151)", "met: 2 of 2"}},
    {"EveryProcessMissesOneStepBelowTheWorst",
     {"--budget", "frameIntervalMs.p99=13.003", "--budget", "lost=2"},
     1,
     "every application process (2)",
     {"frameIntervalMs.p99 at most 13.003 ms: MISSED, 13.004 ms in application 2 (process 5151)",
      "lost at most 2: met, 2 in application 2 (process 5151)", "MISSED: 1 of 2"}},
    {"TheFirstProcessAloneMeetsWhatTheSecondMisses",
     {"--budget", "frameIntervalMs.p99=12.004", "--process", "1"},
     0,
     "application 1 (process 4242)",
     {"frameIntervalMs.p99 at most 12.004 ms: met, 12.004 ms in application 1 (process 4242)", "met: 1 of 1"}},
    {"TheSecondProcessAloneMisses",
     {"--budget", "cpuMs.max=1.999", "--process", "2"},
     1,
     "application 2 (process 5151)",
     {"cpuMs.max at most 1.999 ms: MISSED, 2.000 ms in application 2 (process 5151)", "MISSED: 1 of 1"}},
};

// Parameterised over kScopes, all run on the two-process capture.
class ScopeTest : public CheckTest, public ::testing::WithParamInterface<Scope> {};

TEST_P(ScopeTest, NamesTheProcessOfTheMeasuredValue) {
  std::vector<std::string> arguments = {"check", two_};
  // The row's options follow the capture path.
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ReportRun run = Report(arguments);
  EXPECT_EQ(run.status, GetParam().status) << run.err;
  const size_t budgets = GetParam().lines.size() - 1;
  // Singular "budget" for one and plural otherwise, matching the header line's wording.
  std::string expected = two_ + ": " + std::to_string(budgets) + (budgets == 1 ? " budget" : " budgets") +
                         " for " + GetParam().scope + "\n";
  for (const std::string& line : GetParam().lines) expected += line + "\n";
  EXPECT_EQ(run.out, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ScopeTest, ::testing::ValuesIn(kScopes),
                         [](const auto& info) { return std::string(info.param.name); });

// What was not measured misses its budget, saying why.
TEST_F(CheckTest, AFigureNothingMeasuredMissesItsBudgetAndSaysWhy) {
  // Three captures where a figure has no value: one without the display's frame period (the false
  // argument), one where process 77 has an empty interval list, and one with no processes at all.
  const std::string noDisplay = work_ / "no-display.json";
  const std::string oneFrame = work_ / "one-frame.json";
  const std::string noFrames = work_ / "no-frames.json";
  ASSERT_TRUE(TestSupport::WriteFile(noDisplay, PlannedCapture({First()}, false)));
  ASSERT_TRUE(TestSupport::WriteFile(oneFrame, PlannedCapture({{77, {}}})));
  ASSERT_TRUE(TestSupport::WriteFile(noFrames, PlannedCapture({})));
  const struct {
    std::string capture;
    std::string budget;
    std::string line;
  } cases[] = {
      {noDisplay, "overBudget=5", "overBudget at most 5: MISSED, not measured: the display's frame period is unknown"},
      {oneFrame, "frameIntervalMs.p99=13",
       "frameIntervalMs.p99 at most 13 ms: MISSED, not measured: no frame interval in any application process"},
      {noFrames, "lost=0", "lost at most 0: MISSED, not measured: no application frames in the capture"},
  };
  // Each unmeasured figure misses with status 1, and its line names the reason.
  for (const auto& c : cases) {
    const ReportRun run = Report({"check", c.capture, "--budget", c.budget});
    EXPECT_EQ(run.status, 1) << c.budget;
    // Newlines on both sides make the search match a whole line, not part of one.
    EXPECT_NE(run.out.find("\n" + c.line + "\n"), std::string::npos) << run.out;
  }
}

// Command lines that cannot be checked: status 2, the reason and the usage, nothing on standard
// output.
struct BadLine {
  // The test's name; the arguments are appended after the two-process capture's path.
  const char* name;
  std::vector<std::string> arguments;  // after the capture
  // The reason printed after "capture-report: " and before the usage.
  std::string problem;
};

// The rows cover a malformed --budget, values that do not suit a figure's kind (milliseconds allow
// fractions, counts do not), repeated options, a --junit report aimed at standard output, options
// of other commands and a second capture path.
const BadLine kBadLines[] = {
    {"NoBudget", {}, "check needs at least one budget: --budget FIGURE=VALUE"},
    {"NoEqualsSign", {"--budget", "lost"}, "budget \"lost\" is not FIGURE=VALUE"},
    {"UnknownFigure", {"--budget", "frameIntervalMs.p98=13"},
     "budget \"frameIntervalMs.p98=13\": no figure \"frameIntervalMs.p98\" takes a budget; one of overBudget, "
     "lost, frameIntervalMs.p50, frameIntervalMs.p90, frameIntervalMs.p99, frameIntervalMs.max, cpuMs.p50, "
     "cpuMs.p90, cpuMs.p99, cpuMs.max, gpuMs.p50, gpuMs.p90, gpuMs.p99, gpuMs.max"},
    {"AFigureThatTakesNoBudget", {"--budget", "frames=100"},
     "budget \"frames=100\": no figure \"frames\" takes a budget; one of overBudget, lost, frameIntervalMs.p50, "
     "frameIntervalMs.p90, frameIntervalMs.p99, frameIntervalMs.max, cpuMs.p50, cpuMs.p90, cpuMs.p99, "
     "cpuMs.max, gpuMs.p50, gpuMs.p90, gpuMs.p99, gpuMs.max"},
    {"NoValue", {"--budget", "frameIntervalMs.p99="},
     "budget \"frameIntervalMs.p99=\": the value is not a number of at least 0 (milliseconds)"},
    {"NotANumber", {"--budget", "frameIntervalMs.p99=13ms"},
     "budget \"frameIntervalMs.p99=13ms\": the value is not a number of at least 0 (milliseconds)"},
    {"Negative", {"--budget", "lost=-1"}, "budget \"lost=-1\": the value is not a number of at least 0 (a count)"},
    {"Exponent", {"--budget", "cpuMs.p50=1e3"},
     "budget \"cpuMs.p50=1e3\": the value is not a number of at least 0 (milliseconds)"},
    {"Infinite", {"--budget", "cpuMs.p50=inf"},
     "budget \"cpuMs.p50=inf\": the value is not a number of at least 0 (milliseconds)"},
    {"ACountInParts", {"--budget", "lost=0.5"}, "budget \"lost=0.5\": lost is a count: the value is a whole number"},
    {"TwoBudgetsOnOneFigure", {"--budget", "lost=0", "--budget", "lost=1"},
     "two budgets on lost: \"lost=0\" and \"lost=1\""},
    {"BudgetWithoutItsValue", {"--budget"}, "--budget needs a value"},
    {"ProcessZero", {"--budget", "lost=0", "--process", "0"},
     "--process 0: not a process's place in the summary (1 for the first)"},
    {"ProcessNotANumber", {"--budget", "lost=0", "--process", "4242x"},
     "--process 4242x: not a process's place in the summary (1 for the first)"},
    {"ProcessTwice", {"--budget", "lost=0", "--process", "1", "--process", "2"}, "--process given twice"},
    {"ReportToStandardOutput", {"--budget", "lost=0", "--junit", "-"},
     "--junit needs a file: standard output has the check's lines"},
    {"AnOptionOfAnotherCommand", {"--budget", "lost=0", "--json"}, "unknown option \"--json\" for check"},
    {"SecondCapture", {"--budget", "lost=0", "other.json"}, "more than one capture file given"},
};

// Parameterised over kBadLines on the two-process capture.
class BadLineTest : public CheckTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadLineTest, GetsTheReasonTheUsageAndStatus2) {
  std::vector<std::string> arguments = {"check", two_};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  const ReportRun run = Report(arguments);
  // Status 2 marks input that cannot be checked, apart from 1 for a missed budget.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Only the start is compared: the reason, then the first words of the check usage.
  EXPECT_TRUE(run.err.starts_with("capture-report: " + GetParam().problem + "\nusage: capture-report check "))
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, BadLineTest, ::testing::ValuesIn(kBadLines),
                         [](const auto& info) { return std::string(info.param.name); });

// --process 3 is well formed, but the capture has only two processes. err is matched in full here,
// so this error carries no usage text.
TEST_F(CheckTest, AProcessTheCaptureLacksIsBadInput) {
  const ReportRun run = Report({"check", two_, "--budget", "lost=0", "--process", "3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "capture-report: " + two_ + ": no application 3: the capture has 2 application processes\n");
}

// A capture that cannot be read is bad input for a CI job (status 2), not a missed budget; the
// report says so for each budget.
TEST_F(CheckTest, ACaptureThatCannotBeReadIsBadInputAndItsReportSaysWhy) {
  // Two unreadable inputs follow: this capture cut to half its length, and a path that does not
  // exist.
  const std::string truncated = work_ / "truncated.json";
  const std::string text = PlannedCapture({First()});
  ASSERT_TRUE(TestSupport::WriteFile(truncated, text.substr(0, text.size() / 2)));
  for (const std::string& capture : {truncated, std::string(work_ / "missing.json")}) {
    const std::string report = work_ / "report.xml";
    // Two budgets and a JUnit report, so the test can check how the report handles an unreadable
    // capture.
    const ReportRun run =
        Report({"check", capture, "--budget", "lost=0", "--budget", "cpuMs.p99=2", "--junit", report});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_TRUE(run.err.starts_with("capture-report: " + capture + ":")) << run.err;
    // The report is still written and still validates against the schema.
    EXPECT_EQ(JUnitCheck::SchemaErrors(report), "");
    const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
    ASSERT_TRUE(suite.has_value());
    // Each budget becomes one testcase counted under errors.
    EXPECT_EQ(suite->attributes.at("errors"), "2");
    ASSERT_EQ(suite->cases.size(), 2u);
    for (const JUnitCheck::TestCase& testCase : suite->cases) {
      EXPECT_EQ(testCase.outcome, "error");
      // Each testcase message is the error line without its prefix and newline.
      EXPECT_EQ("capture-report: " + testCase.message + "\n", run.err);
    }
  }
}

// frameIntervalMs.p99=13.003 misses Second()'s 13.004 by one step and lost=2 is met, so the run
// gives status 1 with one failure and no errors.
TEST_F(CheckTest, TheReportHasATestcasePerBudgetAndValidates) {
  const std::string report = work_ / "report.xml";
  const ReportRun run = Report({"check", two_, "--budget", "frameIntervalMs.p99=13.003", "--budget", "lost=2",
                                "--junit", report});
  ASSERT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  // The suite records the capture path and the process scope as properties.
  EXPECT_EQ(suite->attributes.at("name"), "capture-report check");
  EXPECT_EQ(suite->attributes.at("tests"), "2");
  EXPECT_EQ(suite->attributes.at("failures"), "1");
  EXPECT_EQ(suite->attributes.at("errors"), "0");
  EXPECT_EQ(suite->properties.at("capture"), two_);
  EXPECT_EQ(suite->properties.at("processes"), "every application process (2)");
  // Testcases are named by the budgets as given on the command line, in order.
  EXPECT_EQ(JUnitCheck::Names(*suite), (std::vector<std::string>{"frameIntervalMs.p99=13.003", "lost=2"}));
  const std::string missed = "frameIntervalMs.p99 at most 13.003 ms: MISSED, 13.004 ms in application 2 (process 5151)";
  // A missed budget is a failure whose message and output both carry the printed line; a met one
  // passes with that line as its output.
  EXPECT_EQ(suite->cases[0].outcome, "failure");
  EXPECT_EQ(suite->cases[0].message, missed);
  EXPECT_EQ(suite->cases[0].out, missed + "\n");
  EXPECT_EQ(suite->cases[1].outcome, "passed");
  EXPECT_EQ(suite->cases[1].out, "lost at most 2: met, 2 in application 2 (process 5151)\n");
}

// The folder does not exist, so the report cannot be written.
TEST_F(CheckTest, AReportThatCannotBeWrittenIsBadInputAfterTheLines) {
  const std::string report = work_ / "no-folder/report.xml";
  const ReportRun run = Report({"check", two_, "--budget", "lost=2", "--junit", report});
  EXPECT_EQ(run.status, 2);
  // The check's lines are printed before the write fails, yet the status is 2, not the 0 of the
  // met budget.
  EXPECT_TRUE(run.out.ends_with("met: 1 of 1\n")) << run.out;
  EXPECT_EQ(run.err, "capture-report: " + report + ": cannot write: No such file or directory\n");
}

// Giving the capture's own path as the --junit report must be refused.
TEST_F(CheckTest, TheReportIsNeverWrittenOverTheCapture) {
  const std::string before = TestSupport::ReadFile(two_);
  const ReportRun run = Report({"check", two_, "--budget", "lost=2", "--junit", two_});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("capture-report: the report " + two_ + " is the capture file " + two_ + " itself\n"))
      << run.err;
  // The capture's bytes are unchanged after the run.
  EXPECT_EQ(TestSupport::ReadFile(two_), before);
}

}  // namespace
