// capture-report's command line: --help lists every command; a wrong line gets the reason and the
// usage of its own kind of command (the reports' exactly as it always was), status 2.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture-report/command_line.h"
#include "tests/capture_report/report_run.h"

namespace {

using CaptureReportTest::Report;
using CaptureReportTest::ReportRun;

// The report commands' usage is written out here in full rather than taken from the program, so
// any change to its wording fails these tests.
const std::string kReportUsage =
    "usage: capture-report summary CAPTURE.json [--json]\n"
    "       capture-report trace CAPTURE.json -o TRACE.json\n"
    "       capture-report plot CAPTURE.json -o PLOT.svg\n"
    "\n"
    "  summary  frame counts, frame interval and CPU/GPU time percentiles (ms), frames over the\n"
    "           display's budget, lost frames and gaps, compositor timings\n"
    "  trace    a timeline in Trace Event Format for the Perfetto UI or chrome://tracing\n"
    "  plot     a frame-time chart as a self-contained SVG\n";

// Describes one wrong command line and the exact standard error it must produce. The name field
// becomes the test's name.
struct Line {
  const char* name;
  std::vector<std::string> arguments;
  std::string problem;  // the first line on standard error, after "capture-report: "
  std::string usage;    // what follows it
};

// The full usage and the gates' usage come from the program itself. The cases that use them
// therefore check only which usage goes with which command, not the wording.
const std::string kFull = CaptureReport::FullUsage();
const std::string kGates = CaptureReport::UsageOf("check");

// Mistakes in summary, trace or plot expect the reports' usage. Mistakes in check or compare
// expect the usage of check. A missing or unknown command expects the full usage.
const Line kLines[] = {
    {"NoCommand", {}, "no command given", kFull},
    {"UnknownCommand", {"budget", "capture.json"}, "unknown command \"budget\"", kFull},
    {"SummaryWithAnOutput", {"summary", "capture.json", "-o", "x"}, "unknown option \"-o\" for summary", kReportUsage},
    {"TraceWithoutAnOutput", {"trace", "capture.json"}, "trace needs an output file: -o FILE", kReportUsage},
    {"PlotWithTwoCaptures", {"plot", "a.json", "b.json", "-o", "x"}, "more than one capture file given", kReportUsage},
    {"CheckWithAnOutput", {"check", "capture.json", "-o", "x"}, "unknown option \"-o\" for check", kGates},
    {"CompareWithAProcess", {"compare", "a.json", "b.json", "--process", "1"},
     "unknown option \"--process\" for compare", kGates},
};

class CommandLineTest : public ::testing::TestWithParam<Line> {};

TEST_P(CommandLineTest, GetsTheReasonAndTheUsageOfItsKind) {
  // The status, standard output and standard error of the run are each compared whole.
  const ReportRun run = Report(GetParam().arguments);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // Standard error must be exactly the prefixed reason, one newline and then the usage, with
  // nothing after it.
  EXPECT_EQ(run.err, "capture-report: " + GetParam().problem + "\n" + GetParam().usage);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineHelpTest, ListsEveryCommandTheReportsFirstAsTheyWere) {
  const ReportRun run = Report({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kFull);
  // Each command must appear twice: once in a usage line after "capture-report ", and once in the
  // description list, where it is indented two spaces at the start of a line.
  for (const char* command : {"summary", "trace", "plot", "check", "compare"}) {
    EXPECT_NE(run.out.find("capture-report " + std::string(command) + " "), std::string::npos) << command;
    EXPECT_NE(run.out.find("\n  " + std::string(command) + " "), std::string::npos) << command;
  }
  // The full usage must open with the reports' usage lines, unchanged, up to and including the
  // newline before their blank line.
  EXPECT_TRUE(run.out.starts_with(kReportUsage.substr(0, kReportUsage.find("\n\n") + 1))) << run.out;
  // The gates' usage is their own two commands.
  EXPECT_TRUE(kGates.starts_with("usage: capture-report check ")) << kGates;
  EXPECT_NE(kGates.find("\n       capture-report compare "), std::string::npos) << kGates;
  for (const char* report : {"summary", "trace", "plot"}) {
    // None of the report commands may appear in the gates' usage.
    EXPECT_EQ(kGates.find("capture-report " + std::string(report)), std::string::npos) << report;
  }
}

}  // namespace
