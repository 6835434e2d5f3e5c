// A capture with more application processes than the report keeps: the summary, the timeline and
// the chart all show the same first ones and say that the others were left out; at the limit
// nothing is said; a check of every process cannot pass on what it did not read.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture-report/process_table.h"
#include "tests/capture_report/planned_capture.h"
#include "tests/capture_report/report_run.h"
#include "tests/certifier/junit_check.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace CaptureReportTest;
using CaptureReport::kMaxApplicationProcesses;

// A parse failure records a test failure together with the reader's errors; the value returned is
// then whatever the reader left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Matches may overlap, because each search restarts one byte after the previous match.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// `processes` processes of three frames and one lost frame each.
std::string ManyProcesses(size_t processes) {
  std::vector<PlannedProcess> planned;
  for (size_t i = 0; i < processes; ++i) {
    // Process ids start at 1000. Two intervals of 11.004 ms give three frames, and each process
    // also has one lost frame.
    planned.push_back({1000 + i, Intervals({{2, 11.004}}), 1.5, 1.25, 1});
  }
  return PlannedCapture(planned);
}

class ProcessCapTest : public ::testing::TestWithParam<size_t> {};

TEST_P(ProcessCapTest, EveryReportShowsTheSameProcessesAndSaysWhatWasLeftOut) {
  const size_t processes = GetParam();
  // With a limit of N, N+1 processes keep N and leave one out. The notes must then report that one
  // process's 3 frames and 1 lost frame.
  const size_t kept = std::min(processes, kMaxApplicationProcesses);
  const size_t leftOut = processes - kept;
  TestSupport::TempDir work;
  const std::string capture = work / "capture.json";
  ASSERT_TRUE(TestSupport::WriteFile(capture, ManyProcesses(processes)));
  const std::string cap = std::to_string(kMaxApplicationProcesses);

  const ReportRun text = Report({"summary", capture});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(Count(text.out, "\napplication process "), kept);
  // The last kept process, id 1000 + kept - 1, must be listed.
  EXPECT_NE(text.out.find("\napplication process " + std::to_string(1000 + kept - 1) + ": "), std::string::npos);
  const std::string note = "\napplication processes after the first " + cap + ": left out (" +
                           std::to_string(3 * leftOut) + " frames, " + std::to_string(leftOut) + " lost)\n";
  // The note must appear exactly when something was left out, and only once in the whole text.
  EXPECT_EQ(text.out.find(note) != std::string::npos, leftOut > 0) << text.out.substr(text.out.size() - 400);
  EXPECT_EQ(Count(text.out, "left out"), leftOut > 0 ? 1u : 0u);

  const ReportRun json = Report({"summary", capture, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json::Value summary = Parse(json.out);
  EXPECT_EQ(summary["processes"].size(), kept);
  // The leftOut member is present only when processes were left out, and it carries the same
  // counts as the text note.
  EXPECT_EQ(summary.isMember("leftOut"), leftOut > 0);
  if (leftOut > 0) {
    EXPECT_EQ(summary["leftOut"]["afterProcesses"].asUInt64(), kMaxApplicationProcesses);
    EXPECT_EQ(summary["leftOut"]["frames"].asUInt64(), 3 * leftOut);
    EXPECT_EQ(summary["leftOut"]["lost"].asUInt64(), leftOut);
  }

  const std::string trace = work / "trace.json";
  const ReportRun traced = Report({"trace", capture, "-o", trace});
  ASSERT_EQ(traced.status, 0) << traced.err;
  const Json::Value timeline = Parse(TestSupport::ReadFile(trace));
  size_t applications = 0;
  size_t marks = 0;
  for (const Json::Value& event : timeline["traceEvents"]) {
    // Counts process_name metadata events for application processes. It also counts instant events
    // with global scope ("s" of "g") that mark where the left-out processes begin.
    applications += event["name"] == "process_name" && event["args"]["name"].asString().starts_with("Application");
    marks += event["name"].asString() == "application processes after the first " + cap + " left out from here" &&
             event["s"] == "g";
  }
  EXPECT_EQ(applications, kept);
  EXPECT_EQ(marks, leftOut > 0 ? 1u : 0u);

  const std::string plot = work / "plot.svg";
  const ReportRun plotted = Report({"plot", capture, "-o", plot});
  ASSERT_EQ(plotted.status, 0) << plotted.err;
  const std::string svg = TestSupport::ReadFile(plot);
  // The chart draws one polyline per kept process.
  EXPECT_EQ(Count(svg, "<polyline"), kept);
  EXPECT_EQ(svg.find("(application processes after the first " + cap + " are left out)") != std::string::npos,
            leftOut > 0);

  // A budget for every process is not known to be met when some were not read; for one process
  // that was, it is.
  const std::string report = work / "report.xml";
  // Each process read meets lost=1 with its single lost frame. A check of every process therefore
  // ends with status 2 and one JUnit error only when some processes were left out.
  const ReportRun every = Report({"check", capture, "--budget", "lost=1", "--junit", report});
  EXPECT_EQ(every.status, leftOut > 0 ? 2 : 0) << every.out << every.err;
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  EXPECT_EQ(suite->attributes.at("errors"), leftOut > 0 ? "1" : "0");
  EXPECT_EQ(suite->err.find("after the first " + cap) != std::string::npos, leftOut > 0) << suite->err;
  // A check restricted with --process 1 passes whatever the number of processes.
  const ReportRun first = Report({"check", capture, "--budget", "lost=1", "--process", "1"});
  EXPECT_EQ(first.status, 0) << first.out << first.err;
}

// The values cover a case under the limit, the limit itself, one over it, and far beyond it. The
// note must be absent in the first two and present in the others.
INSTANTIATE_TEST_SUITE_P(Table, ProcessCapTest,
                         ::testing::Values(size_t{3}, kMaxApplicationProcesses, kMaxApplicationProcesses + 1,
                                           size_t{100}),
                         [](const auto& info) { return std::to_string(info.param) + "Processes"; });

}  // namespace
