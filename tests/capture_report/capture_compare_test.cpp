// capture-report compare: each figure of two captures side by side per application process
// (matched by their place in the summary, since process ids change from run to run), the change
// in value and in percent; --max-regression as a gate met at the limit and missed one step above
// it; a process in one capture only; inputs that cannot be compared get status 2.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/capture_report/planned_capture.h"
#include "tests/capture_report/report_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace CaptureReportTest;

// 9.100 ms and 9.828 ms are both given exactly by the summary, 8 % apart.
PlannedProcess Steady(uint64_t processId, double intervalMs, size_t lost) {
  // Builds one NEW or BASE process with every frame interval equal; the table test reads back 101
  // frames, 1.500 ms CPU and 1.250 ms GPU from such a process, so the interval list gives 100
  // intervals of intervalMs, and `lost` is the only figure varied besides the interval.
  return {processId, Intervals({{100, intervalMs}}), 1.5, 1.25, lost};
}

// BASE, the last good build: two processes at 9.100 ms, the first with two lost frames.
std::vector<PlannedProcess> Base() { return {Steady(4242, 9.100, 2), Steady(5151, 9.100, 0)}; }

// A parse failure is reported without stopping the test, and the value is returned as it stands,
// so later checks on it fail with their own messages.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

// Holds BASE and NEW captures in a temporary directory: BASE is rewritten before every test, and
// each test writes its own NEW through WriteNew or writes the file directly.
class CompareTest : public ::testing::Test {
 protected:
  // ASSERT ends the test at once if BASE cannot be written, since every comparison below reads it.
  void SetUp() override { ASSERT_TRUE(TestSupport::WriteFile(base_, PlannedCapture(Base()))); }

  // Returns NEW's path so the call can sit inside a Report argument list; a failed write is
  // recorded but the run still goes ahead.
  std::string WriteNew(const std::vector<PlannedProcess>& processes) {
    EXPECT_TRUE(TestSupport::WriteFile(new_, PlannedCapture(processes)));
    return new_;
  }

  // Declared before base_ and new_ because members are initialised in declaration order, and both
  // paths are built from work_.
  TestSupport::TempDir work_;
  const std::string base_ = work_ / "base.json";
  const std::string new_ = work_ / "new.json";
};

// One row of the gate table: NEW's processes, the --max-regression text passed as given, the
// expected exit status, and the exact verdict lines expected under the gate heading.
struct Gate {
  const char* name;
  std::vector<PlannedProcess> now;  // NEW's processes
  std::string maxRegression;
  int status;
  std::vector<std::string> lines;  // the gate's lines after its heading
};

// Expected verdict lines list four gated figures per process in summary order (lost, then the p50,
// p90 and p99 intervals); other figures such as the max interval and CPU and GPU times are not
// gated.
std::vector<Gate> Gates() {
  const std::vector<std::string> allWithin = {
      "application 1 lost: 2 -> 2 (0.0 %): within",
      "application 1 frameIntervalMs.p50: 9.100 -> 9.100 ms (0.0 %): within",
      "application 1 frameIntervalMs.p90: 9.100 -> 9.100 ms (0.0 %): within",
      "application 1 frameIntervalMs.p99: 9.100 -> 9.100 ms (0.0 %): within",
      "application 2 lost: 0 -> 0 (0.0 %): within",
      "application 2 frameIntervalMs.p50: 9.100 -> 9.100 ms (0.0 %): within",
      "application 2 frameIntervalMs.p90: 9.100 -> 9.100 ms (0.0 %): within",
      "application 2 frameIntervalMs.p99: 9.100 -> 9.100 ms (0.0 %): within",
  };
  // Only application 1's three interval percentiles change: 9.828 - 9.100 = 0.728 ms, and 0.728 /
  // 9.100 = 8.0 %, so the verdict alone depends on the limit.
  const auto slower = [](const char* verdict) {
    const std::string end = std::string(" (+8.0 %): ") + verdict;
    return std::vector<std::string>{
        "application 1 lost: 2 -> 2 (0.0 %): within",
        "application 1 frameIntervalMs.p50: 9.100 -> 9.828 ms" + end,
        "application 1 frameIntervalMs.p90: 9.100 -> 9.828 ms" + end,
        "application 1 frameIntervalMs.p99: 9.100 -> 9.828 ms" + end,
        "application 2 lost: 0 -> 0 (0.0 %): within",
        "application 2 frameIntervalMs.p50: 9.100 -> 9.100 ms (0.0 %): within",
        "application 2 frameIntervalMs.p90: 9.100 -> 9.100 ms (0.0 %): within",
        "application 2 frameIntervalMs.p99: 9.100 -> 9.100 ms (0.0 %): within",
    };
  };
  // Index 0 is application 1's lost line: 2 to 3 frames is +50.0 %, which fails a 49.999 limit and
  // passes 50.
  std::vector<std::string> moreLost = allWithin;
  moreLost[0] = "application 1 lost: 2 -> 3 (+50.0 %): REGRESSED";
  std::vector<std::string> moreLostWithin = allWithin;
  moreLostWithin[0] = "application 1 lost: 2 -> 3 (+50.0 %): within";
  // Index 4 is application 2's lost line; a growth from 0 has no percentage, is shown as "from 0"
  // and fails even under the 1000 % limit used for it.
  std::vector<std::string> firstLost = allWithin;
  firstLost[4] = "application 2 lost: 0 -> 1 (from 0): REGRESSED";
  // A NEW process given no intervals and no lost count: its lost frames drop 2 to 0 (-100.0 %,
  // within), while each percentile becomes "not measured" and counts as regressed.
  std::vector<std::string> noInterval = allWithin;
  noInterval[0] = "application 1 lost: 2 -> 0 (-100.0 %): within";
  noInterval[1] = "application 1 frameIntervalMs.p50: 9.100 -> not measured: REGRESSED";
  noInterval[2] = "application 1 frameIntervalMs.p90: 9.100 -> not measured: REGRESSED";
  noInterval[3] = "application 1 frameIntervalMs.p99: 9.100 -> not measured: REGRESSED";
  // Keeps application 1's four lines and replaces application 2's four with one MISSED line, so
  // this gate has 5 checks with 1 failed.
  std::vector<std::string> onlyInBase(allWithin.begin(), allWithin.begin() + 4);
  onlyInBase.push_back("application 2: only in BASE (process 5151), not compared: MISSED");

  // NEW's process ids 7001 and 7002 differ from BASE's 4242 and 5151, so every row also checks
  // that processes are paired by their place in the summary and not by id.
  return {
      {"OtherProcessIdsTheSameFigures", {Steady(7001, 9.100, 2), Steady(7002, 9.100, 0)}, "0", 0, allWithin},
      {"EightPercentSlowerAtAnEightPercentGate", {Steady(7001, 9.828, 2), Steady(7002, 9.100, 0)}, "8", 0,
       slower("within")},
      {"EightPercentSlowerOneStepBelow", {Steady(7001, 9.828, 2), Steady(7002, 9.100, 0)}, "7.999", 1,
       slower("REGRESSED")},
      {"HalfAsManyMoreLostAtTheLimit", {Steady(7001, 9.100, 3), Steady(7002, 9.100, 0)}, "50", 0, moreLostWithin},
      {"HalfAsManyMoreLostOneStepAbove", {Steady(7001, 9.100, 3), Steady(7002, 9.100, 0)}, "49.999", 1, moreLost},
      {"ALostFrameWhereThereWasNone", {Steady(7001, 9.100, 2), Steady(7002, 9.100, 1)}, "1000", 1, firstLost},
      {"NoFrameIntervalLeftInNew", {{7001, {}}, Steady(7002, 9.100, 0)}, "10", 1, noInterval},
      {"AProcessOnlyInBase", {Steady(7001, 9.100, 2)}, "10", 1, onlyInBase},
  };
}

class GateTest : public CompareTest, public ::testing::WithParamInterface<Gate> {};

TEST_P(GateTest, SaysForEachGatedFigureWhetherItGrewByMore) {
  const Gate& gate = GetParam();
  // The limit string is passed through unchanged, so "7.999" and "49.999" test a limit one
  // thousandth of a percent below the change.
  const ReportRun run = Report({"compare", base_, WriteNew(gate.now), "--max-regression", gate.maxRegression});
  EXPECT_EQ(run.status, gate.status) << run.err;
  EXPECT_EQ(run.err, "");
  // The heading repeats the limit exactly as typed, which lets the test find the gate section for
  // each row.
  const std::string heading = "\ngate: the percentiles of the frame interval and the lost frames at most " +
                              gate.maxRegression + " % above BASE\n";
  const size_t at = run.out.find(heading);
  ASSERT_NE(at, std::string::npos) << run.out;
  std::string expected;
  // Any line not ending in "within" (REGRESSED or MISSED) is a failed check; for example
  // onlyInBase gives "gate MISSED: 1 of 5 checks failed" and noInterval gives 3 of 8.
  size_t failed = 0;
  for (const std::string& line : gate.lines) {
    expected += line + "\n";
    failed += line.ends_with("within") ? 0 : 1;
  }
  expected += failed == 0 ? "gate met: all " + std::to_string(gate.lines.size()) + " checks within " +
                                gate.maxRegression + " %\n"
                          : "gate MISSED: " + std::to_string(failed) + " of " + std::to_string(gate.lines.size()) +
                                " checks failed\n";
  // Compares everything after the heading exactly, so the gate section must be the last part of
  // the output, ending with the met or MISSED line.
  EXPECT_EQ(run.out.substr(at + heading.size()), expected);

  // Without a gate the same comparison only informs.
  const ReportRun plain = Report({"compare", base_, new_});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, run.out.substr(0, at));
}

// Each instance is named after the row's name field, so failures show which gate case broke.
INSTANTIATE_TEST_SUITE_P(Table, GateTest, ::testing::ValuesIn(Gates()),
                         [](const auto& info) { return std::string(info.param.name); });

// 1.000 to 1.100 ms is 10 % in whole microseconds, and a little more in binary fractions of
// milliseconds.
TEST_F(CompareTest, AChangeOfExactlyTheLimitIsWithinIt) {
  // Replaces the two-process BASE from SetUp with a single 1.000 ms process, so application 1 is
  // the only pairing.
  ASSERT_TRUE(TestSupport::WriteFile(base_, PlannedCapture({Steady(4242, 1.000, 0)})));
  WriteNew({Steady(7001, 1.100, 0)});
  // Both limits run against the same two files: at "10" the +10.0 % change is within (status 0),
  // and at "9.999" the same line must read REGRESSED (status 1).
  for (const auto& [limit, status] : {std::pair{"10", 0}, std::pair{"9.999", 1}}) {
    const ReportRun run = Report({"compare", base_, new_, "--max-regression", limit});
    EXPECT_EQ(run.status, status) << limit << "\n" << run.out;
    EXPECT_NE(run.out.find("application 1 frameIntervalMs.p99: 1.000 -> 1.100 ms (+10.0 %): " +
                           std::string(status == 0 ? "within" : "REGRESSED") + "\n"),
              std::string::npos)
        << run.out;
  }
}

// NEW has only one process, so application 2 appears as only in BASE, and no gate is asked for, so
// the table is the whole comparison.
TEST_F(CompareTest, TheTableGivesBothValuesTheChangeAndItsPercent) {
  const ReportRun run = Report({"compare", base_, WriteNew({Steady(7001, 9.828, 3)})});
  ASSERT_EQ(run.status, 0) << run.err;
  // Change columns hold NEW minus BASE and its percentage of BASE: lost 2 to 3 is +1 and +50.0 %,
  // each interval +0.728 and +8.0 %; a process missing from NEW shows "-" in NEW, change and
  // percent.
  const std::string expected =
      "\napplication 1: process 4242 in BASE, process 7001 in NEW\n"
      "  figure                        BASE         NEW      change\n"
      "  frames                         101         101           0     0.0 %\n"
      "  overBudget                       0           0           0     0.0 %\n"
      "  lost                             2           3          +1   +50.0 %\n"
      "  gaps                             0           0           0     0.0 %\n"
      "  missingFrames                    0           0           0     0.0 %\n"
      "  frameIntervalMs.p50          9.100       9.828      +0.728    +8.0 %\n"
      "  frameIntervalMs.p90          9.100       9.828      +0.728    +8.0 %\n"
      "  frameIntervalMs.p99          9.100       9.828      +0.728    +8.0 %\n"
      "  frameIntervalMs.max          9.100       9.828      +0.728    +8.0 %\n"
      "  cpuMs.p50                    1.500       1.500       0.000     0.0 %\n"
      "  cpuMs.p90                    1.500       1.500       0.000     0.0 %\n"
      "  cpuMs.p99                    1.500       1.500       0.000     0.0 %\n"
      "  cpuMs.max                    1.500       1.500       0.000     0.0 %\n"
      "  gpuMs.p50                    1.250       1.250       0.000     0.0 %\n"
      "  gpuMs.p90                    1.250       1.250       0.000     0.0 %\n"
      "  gpuMs.p99                    1.250       1.250       0.000     0.0 %\n"
      "  gpuMs.max                    1.250       1.250       0.000     0.0 %\n"
      "\napplication 2: only in BASE (process 5151)\n"
      "  figure                        BASE         NEW      change\n"
      "  frames                         101           -           -         -\n";
  // Searched for rather than compared whole, because the output begins with lines naming the two
  // capture paths.
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  // The header names BASE first and NEW on a later line, with "NEW" padded by a space to line up
  // with "BASE".
  EXPECT_TRUE(run.out.starts_with("BASE " + base_ + ": ")) << run.out;
  EXPECT_NE(run.out.find("\nNEW  " + new_ + ": "), std::string::npos) << run.out;
}

TEST_F(CompareTest, TheJsonHasTheSameFiguresForMachines) {
  // With a gate of 8 the run fails (status 1), although the +8.0 % interval percentiles are
  // within, because of application 1's lost frames and application 2's absence.
  const ReportRun run =
      Report({"compare", base_, WriteNew({Steady(7001, 9.828, 3)}), "--json", "--max-regression", "8"});
  ASSERT_EQ(run.status, 1) << run.err;
  const Json::Value comparison = Parse(run.out);
  EXPECT_EQ(comparison["base"]["file"].asString(), base_);
  EXPECT_EQ(comparison["new"]["file"].asString(), new_);
  EXPECT_NEAR(comparison["new"]["budgetMs"].asDouble(), 10.0, 1e-6);
  const Json::Value& processes = comparison["processes"];
  ASSERT_EQ(processes.size(), 2u);
  EXPECT_EQ(processes[0]["name"].asString(), "application 1");
  EXPECT_EQ(processes[0]["base"]["processId"].asUInt64(), 4242u);
  EXPECT_EQ(processes[0]["new"]["processId"].asUInt64(), 7001u);
  // At a limit of exactly 8 the +8.0 % p99 is not regressed: the limit itself is within the gate.
  const Json::Value& p99 = processes[0]["figures"]["frameIntervalMs.p99"];
  EXPECT_NEAR(p99["base"].asDouble(), 9.100, 1e-9);
  EXPECT_NEAR(p99["new"].asDouble(), 9.828, 1e-9);
  EXPECT_NEAR(p99["change"].asDouble(), 0.728, 1e-9);
  EXPECT_NEAR(p99["changePercent"].asDouble(), 8.0, 1e-9);
  EXPECT_FALSE(p99["regressed"].asBool());
  const Json::Value& lost = processes[0]["figures"]["lost"];
  // Frame counts are read back as integers, and the change of 1 is 3 - 2.
  EXPECT_EQ(lost["base"].asInt64(), 2);
  EXPECT_EQ(lost["new"].asInt64(), 3);
  EXPECT_EQ(lost["change"].asInt64(), 1);
  EXPECT_TRUE(lost["regressed"].asBool());
  // Figures outside the gate carry no "regressed" member at all, rather than false.
  EXPECT_FALSE(processes[0]["figures"]["cpuMs.p99"].isMember("regressed")) << "not gated";
  // A process present in only one capture gets null for the missing side and for every change.
  EXPECT_TRUE(processes[1]["new"].isNull()) << "only in BASE";
  EXPECT_TRUE(processes[1]["figures"]["frames"]["new"].isNull());
  EXPECT_TRUE(processes[1]["figures"]["frames"]["change"].isNull());
  // The 5 gated checks are application 1's four figures plus application 2 counted once as a
  // whole, and 2 of them regressed.
  const Json::Value& gate = comparison["gate"];
  EXPECT_EQ(gate["maxRegressionPercent"].asDouble(), 8.0);
  EXPECT_EQ(gate["gated"].asUInt64(), 5u);
  EXPECT_EQ(gate["regressed"].asUInt64(), 2u);  // application 1's lost frames, application 2 itself
  EXPECT_FALSE(gate["met"].asBool());
}

// What keeps two captures from being compared: status 2, one line, nothing on standard output.
struct BadInput {
  const char* name;
  // Path placeholders are replaced by Expand before the run, so the same table works in any
  // temporary directory.
  std::vector<std::string> arguments;  // {base} and {new} become the two captures' paths
  std::string problem;                 // after "capture-report: "
  // When true, only the start of standard error is checked: the problem line, then the usage text.
  bool usage;                          // the usage follows
};

// Every case must stop the comparison with status 2; the first two fail on reading a file, and the
// rest fail on the command line before any comparison.
const BadInput kBadInputs[] = {
    {"MissingBase", {"{dir}/none.json", "{new}"}, "{dir}/none.json: cannot open: No such file or directory", false},
    {"NewIsNotJson", {"{base}", "{dir}/text.json"}, "{dir}/text.json:1:2: not JSON: Invalid value.", false},
    {"OneCapture", {"{base}"}, "compare needs two capture files: BASE NEW", true},
    {"ThreeCaptures", {"{base}", "{new}", "{new}"}, "more than two capture files given", true},
    {"RegressionNotANumber", {"{base}", "{new}", "--max-regression", "ten"},
     "--max-regression ten: not a percentage of at least 0", true},
    {"NegativeRegression", {"{base}", "{new}", "--max-regression", "-5"},
     "--max-regression -5: not a percentage of at least 0", true},
    {"RegressionWithAPercentSign", {"{base}", "{new}", "--max-regression", "10%"},
     "--max-regression 10%: not a percentage of at least 0", true},
    {"RegressionTwice", {"{base}", "{new}", "--max-regression", "5", "--max-regression", "6"},
     "--max-regression given twice", true},
    {"RegressionWithoutItsValue", {"{base}", "{new}", "--max-regression"}, "--max-regression needs a value", true},
    {"ABudget", {"{base}", "{new}", "--budget", "lost=0"}, "unknown option \"--budget\" for compare", true},
};

// Replaces every occurrence of each placeholder: {dir} becomes the temporary directory, and {base}
// and {new} become the same paths CompareTest uses for base_ and new_.
std::string Expand(std::string text, const TestSupport::TempDir& work) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", work.Path()},
                                   {"{base}", work / "base.json"}, {"{new}", work / "new.json"}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

class CompareBadInputTest : public CompareTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CompareBadInputTest, GetsOneLineAndStatus2) {
  // Gives NEW a valid capture and adds a non-JSON text file, so each case fails only for the
  // reason its row names.
  WriteNew(Base());
  ASSERT_TRUE(TestSupport::WriteFile(work_ / "text.json", "frame times\n"));
  std::vector<std::string> arguments = {"compare"};
  for (const std::string& argument : GetParam().arguments) arguments.push_back(Expand(argument, work_));
  const ReportRun run = Report(arguments);
  // Status 2 with nothing on standard output, so a caller cannot mistake an error for a
  // comparison.
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  const std::string line = "capture-report: " + Expand(GetParam().problem, work_) + "\n";
  // Usage errors are checked only up to the start of the usage text; file errors must be the one
  // line and nothing more.
  if (GetParam().usage) {
    EXPECT_TRUE(run.err.starts_with(line + "usage: capture-report check ")) << run.err;
  } else {
    EXPECT_EQ(run.err, line);
  }
}

// Names each instance after the row's name field.
INSTANTIATE_TEST_SUITE_P(Table, CompareBadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
