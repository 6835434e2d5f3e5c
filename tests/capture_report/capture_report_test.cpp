// capture-report on a small capture written by Knobshell's capture code: the summary's figures
// against those worked out by hand (small_capture.h), the timeline's slices and order, the chart
// as XML.

#include <gtest/gtest.h>
#include <json/reader.h>
#include <tinyxml2.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capture-report/report_commands.h"
#include "tests/capture_report/report_run.h"
#include "tests/capture_report/small_capture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace CaptureReportTest;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// On failure, prints the parser's errors and the first 1000 characters of the text, enough to see
// what was produced without flooding the log.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << "\n" << text.substr(0, 1000);
  return value;
}

// Percentiles above 2.048 ms are the middle of a bucket at most 0.05 % wide each way.
void ExpectMs(const Json::Value& actual, double expected, const std::string& what) {
  // Allows 0.05 % of the expected value each way plus 1e-9 so that an expected 0 needs a
  // near-exact match; for example 10 ms allows ±0.005, which takes the table's 10.004.
  EXPECT_NEAR(actual.asDouble(), expected, expected * 0.0005 + 1e-9) << what;
}

// Checks one quantity object: the count exactly, and p50, p90, p99 and max within ExpectMs
// tolerance, with each failure labelled by `what` and the percentile.
void ExpectQuantity(const Json::Value& quantity, uint64_t count, double p50, double p90, double p99,
                    double max, const std::string& what) {
  EXPECT_EQ(quantity["count"].asUInt64(), count) << what;
  ExpectMs(quantity["p50"], p50, what + " p50");
  ExpectMs(quantity["p90"], p90, what + " p90");
  ExpectMs(quantity["p99"], p99, what + " p99");
  ExpectMs(quantity["max"], max, what + " max");
}

// Writes the small capture before every test; ASSERT stops the test if that fails, since every
// check reads it.
class CaptureReportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteSmallCapture(capture_)); }

  TestSupport::TempDir work_;
  // Built from work_, which is declared first and so is initialised first.
  const std::string capture_ = work_.Path() + "/capture.json";
};

TEST_F(CaptureReportTest, SummaryGivesTheFiguresWorkedOutByHand) {
  const ReportRun run = Report({"summary", capture_, "--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Json::Value summary = Parse(run.out);
  // A 10 ms budget gives 1000 / 10 = 100 Hz.
  EXPECT_NEAR(summary["durationSeconds"].asDouble(), 0.095, 1e-9);
  EXPECT_EQ(summary["events"].asUInt64(), 26u);
  EXPECT_EQ(summary["display"]["vsyncs"].asUInt64(), 5u);
  EXPECT_NEAR(summary["display"]["budgetMs"].asDouble(), 10.0, 1e-9);
  EXPECT_NEAR(summary["display"]["refreshHz"].asDouble(), 100.0, 1e-9);

  const Json::Value& processes = summary["processes"];
  // Processes come in order: the one with no process id first, then 100 and 200.
  ASSERT_EQ(processes.size(), 3u);
  const Json::Value& unknown = processes[0];
  EXPECT_TRUE(unknown["processId"].isNull());
  EXPECT_EQ(unknown["frames"].asUInt64(), 1u);
  // A process with one frame has no interval, so the count and all four percentiles are 0.
  ExpectQuantity(unknown["frameIntervalMs"], 0, 0, 0, 0, 0, "unknown interval");
  ExpectQuantity(unknown["cpuMs"], 1, 0.5, 0.5, 0.5, 0.5, "unknown CPU");

  const Json::Value& first = processes[1];
  EXPECT_EQ(first["processId"].asUInt64(), 100u);
  EXPECT_EQ(first["frames"].asUInt64(), 5u);
  EXPECT_EQ(first["overBudget"].asUInt64(), 1u);
  EXPECT_EQ(first["lost"].asUInt64(), 0u);
  // One gap with one missing frame in process 100 matches the trace test, where its frame 5 is
  // absent between frames 4 and 6.
  EXPECT_EQ(first["gaps"].asUInt64(), 1u);
  EXPECT_EQ(first["missingFrames"].asUInt64(), 1u);
  // Five frames give four intervals, and three frames give two intervals below.
  ExpectQuantity(first["frameIntervalMs"], 4, 10, 20, 20, 20, "100 interval");
  ExpectQuantity(first["cpuMs"], 5, 3, 5, 5, 5, "100 CPU");
  ExpectQuantity(first["gpuMs"], 5, 1.5, 3, 3, 3, "100 GPU");

  const Json::Value& second = processes[2];
  EXPECT_EQ(second["processId"].asUInt64(), 200u);
  EXPECT_EQ(second["frames"].asUInt64(), 3u);
  EXPECT_EQ(second["overBudget"].asUInt64(), 0u);
  EXPECT_EQ(second["lost"].asUInt64(), 1u);
  EXPECT_EQ(second["gaps"].asUInt64(), 0u);
  ExpectQuantity(second["frameIntervalMs"], 2, 9, 11, 11, 11, "200 interval");
  ExpectQuantity(second["cpuMs"], 3, 2, 2, 2, 2, "200 CPU");
  ExpectQuantity(second["gpuMs"], 3, 1, 1, 1, 1, "200 GPU");

  const Json::Value& compositor = summary["compositor"];
  EXPECT_EQ(compositor["frames"].asUInt64(), 4u);
  EXPECT_EQ(compositor["lost"].asUInt64(), 1u);
  EXPECT_EQ(compositor["gaps"].asUInt64(), 1u);
  EXPECT_EQ(compositor["missingFrames"].asUInt64(), 1u);
  // Compositor figures have CPU and distortion GPU times but no frame interval.
  ExpectQuantity(compositor["cpuMs"], 2, 0.5, 0.7, 0.7, 0.7, "compositor CPU");
  ExpectQuantity(compositor["distortionGpuMs"], 2, 1.2, 1.2, 1.2, 1.2, "distortion GPU");
}

// The whole output is compared, so the layout, the "-" for an empty quantity, and singular forms
// such as "1 gap" against "0 gaps" must match exactly.
TEST_F(CaptureReportTest, SummaryTableShowsTheSameFiguresAligned) {
  const ReportRun run = Report({"summary", capture_});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string expected =
      capture_ + ": 0.095 s, 26 events\n"
      "display: 100.00 Hz, frame budget 10.000 ms (from 5 VSync events)\n"
      "\n"
      "application (no focus event in the capture): 1 frame, 0 over budget, 0 lost, 0 gaps in the "
      "frame index\n"
      "                         p50       p90       p99       max\n"
      "  frame interval           -         -         -         -\n"
      "  CPU time             0.500     0.500     0.500     0.500  ms\n"
      "  GPU time             0.250     0.250     0.250     0.250  ms\n"
      "\n"
      "application process 100: 5 frames, 1 over budget, 0 lost, 1 gap in the frame index (1 frame "
      "missing)\n"
      "                         p50       p90       p99       max\n"
      "  frame interval      10.004    20.000    20.000    20.000  ms\n"
      "  CPU time             3.001     5.000     5.000     5.000  ms\n"
      "  GPU time             1.500     3.000     3.000     3.000  ms\n"
      "\n"
      "application process 200: 3 frames, 0 over budget, 1 lost, 0 gaps in the frame index\n"
      "                         p50       p90       p99       max\n"
      "  frame interval       9.004    11.000    11.000    11.000  ms\n"
      "  CPU time             2.000     2.000     2.000     2.000  ms\n"
      "  GPU time             1.000     1.000     1.000     1.000  ms\n"
      "\n"
      "compositor: 4 frames, 1 lost, 1 gap in the frame index (1 frame missing)\n"
      "                         p50       p90       p99       max\n"
      "  CPU time             0.500     0.700     0.700     0.700  ms\n"
      "  distortion GPU       1.200     1.200     1.200     1.200  ms\n";
  EXPECT_EQ(run.out, expected);
}

TEST_F(CaptureReportTest, TraceHasEachProcesssFramesAsSlicesInTimeOrder) {
  // With -o the trace goes to the file and nothing is written to standard output or standard
  // error.
  const std::string trace = work_.Path() + "/trace.json";
  const ReportRun run = Report({"trace", capture_, "-o", trace});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  const Json::Value document = Parse(ReadFile(trace));
  const Json::Value& events = document["traceEvents"];
  ASSERT_TRUE(events.isArray());

  std::map<int, std::string> processNames;
  std::map<int, std::vector<std::string>> frames;  // slice names per trace process
  std::map<std::string, int> counts;               // "ph name" -> count
  // Starting below 0 lets the first event's time of 0 pass the order check.
  double previous = -1;
  for (const Json::Value& event : events) {
    const std::string phase = event["ph"].asString();
    // Metadata records carry no time, so they are left out of the order check and only their
    // process names are kept.
    if (phase == "M") {
      if (event["name"] == "process_name") {
        processNames[event["pid"].asInt()] = event["args"]["name"].asString();
      }
      continue;
    }
    const double ts = event["ts"].asDouble();
    EXPECT_GE(ts, previous) << event.toStyledString();
    EXPECT_GE(ts, 0.0);
    previous = ts;
    // Counts by phase and the first word of the name, so "X frame 2" and "X frame 6" both add to
    // "X frame".
    ++counts[phase + " " + event["name"].asString().substr(0, event["name"].asString().find(' '))];
    // Frame slices are gathered per trace process in file order, which the time check above makes
    // time order as well.
    if (phase == "X" && event["name"].asString().starts_with("frame")) {
      EXPECT_GE(event["dur"].asDouble(), 0.0);
      frames[event["pid"].asInt()].push_back(event["name"].asString());
    }
  }
  // Trace process ids are assigned in sequence: 1 for the compositor, then the application
  // processes in summary order.
  const std::map<int, std::string> expectedNames = {
      {1, "Compositor"},
      {2, "Application (no focus event in the capture)"},
      {3, "Application 100"},
      {4, "Application 200"}};
  EXPECT_EQ(processNames, expectedNames);
  EXPECT_EQ(frames[2], (std::vector<std::string>{"frame 7"}));
  EXPECT_EQ(frames[3], (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "frame 4", "frame 6"}));
  EXPECT_EQ(frames[4], (std::vector<std::string>{"frame 1", "frame 2", "frame 3"}));
  EXPECT_EQ(counts["X composition"], 2);
  EXPECT_EQ(counts["i VSync"], 5);
  EXPECT_EQ(counts["i lost"], 2);
  EXPECT_EQ(counts["C frame"], 6);  // the intervals: 4 of process 100, 2 of process 200

  // Times are microseconds from the first event: process 100's frame 2 ran from +17 to +20 ms.
  int found = 0;
  for (const Json::Value& event : events) {
    // The frame must appear exactly once in trace process 3, so the check cannot pass on a
    // duplicate.
    if (event["pid"] == 3 && event["name"] == "frame 2") {
      ++found;
      EXPECT_NEAR(event["ts"].asDouble(), 17000.0, 0.01);
      EXPECT_NEAR(event["dur"].asDouble(), 3000.0, 0.01);
    }
  }
  EXPECT_EQ(found, 1);
}

TEST_F(CaptureReportTest, PlotIsAnSvgWithOnePolylinePerProcess) {
  const std::string plot = work_.Path() + "/plot.svg";
  const ReportRun run = Report({"plot", capture_, "-o", plot});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  tinyxml2::XMLDocument document;
  // Fails with tinyxml2's error text if the file is not well-formed XML.
  ASSERT_EQ(document.LoadFile(plot.c_str()), tinyxml2::XML_SUCCESS) << document.ErrorStr();
  const tinyxml2::XMLElement* svg = document.RootElement();
  ASSERT_NE(svg, nullptr);
  EXPECT_STREQ(svg->Name(), "svg");
  EXPECT_STREQ(svg->Attribute("xmlns"), "http://www.w3.org/2000/svg");
  int polylines = 0, missed = 0;
  std::vector<int> points;
  // Only direct children of the root are examined, so polylines or circles inside nested groups
  // are not counted.
  for (const tinyxml2::XMLElement* e = svg->FirstChildElement(); e; e = e->NextSiblingElement()) {
    if (std::string(e->Name()) == "polyline") {
      ++polylines;
      const std::string list = e->Attribute("points");
      // Each point is written as one "x,y" pair, so the number of commas is the number of points.
      points.push_back(static_cast<int>(std::count(list.begin(), list.end(), ',')));
    } else if (std::string(e->Name()) == "circle") {
      ++missed;
    }
  }
  // One polyline for each of the three processes, including the one with no interval.
  EXPECT_EQ(polylines, 3);
  // The unknown process has no interval; 100 has four, 200 two (each its own pixel column).
  EXPECT_EQ(points, (std::vector<int>{0, 4, 2}));
  EXPECT_EQ(missed, 1) << "process 100's 20 ms frame missed a vsync";
}

// A capture begun with the application already in front has no focus event: its first lost frame
// names the process, and the frames before it are that process's.
TEST(CaptureReportFocusTest, TheFirstLostFrameNamesTheProcessOfTheFramesSoFar) {
  TestSupport::TempDir work;
  const std::string capture = work.Path() + "/capture.json";
  // Builds one application frame event as JSON text, starting rendering 2 ms before `end`, with a
  // GPU time of 1 ms.
  const auto frame = [](int index, double end) {
    return "{\"AppBeginRenderingTime\" : " + std::to_string(end - 0.002) +
           ", \"AppEndRenderingTime\" : " + std::to_string(end) + ", \"AppFrameIndex\" : " +
           std::to_string(index) + ", \"AppGpuRenderDuration\" : 0.001, \"EndFrameAppTiming\" : " +
           std::to_string(end) + "}";
  };
  // Three frames with no focus event; a lost frame from process 77 falls between frames 2 and 3,
  // and that is the only place a process id appears.
  WriteFile(capture, "{\"Events\" : [" + frame(1, 5.01) + ", " + frame(2, 5.02) +
                         ", {\"Compositor\" : false, \"LostFrame\" : 5.025, \"ProcessId\" : 77}, " +
                         frame(3, 5.03) + "], \"Stats\" : {}}");
  const ReportRun summary = Report({"summary", capture, "--json"});
  ASSERT_EQ(summary.status, 0) << summary.err;
  const Json::Value processes = Parse(summary.out)["processes"];
  // Frames from before and after the lost frame are all placed in the one process 77.
  ASSERT_EQ(processes.size(), 1u) << summary.out;
  EXPECT_EQ(processes[0]["processId"].asUInt64(), 77u);
  EXPECT_EQ(processes[0]["frames"].asUInt64(), 3u);
  EXPECT_EQ(processes[0]["lost"].asUInt64(), 1u);

  const std::string trace = work.Path() + "/trace.json";
  ASSERT_EQ(Report({"trace", capture, "-o", trace}).status, 0);
  std::string lastName;
  const Json::Value document = Parse(ReadFile(trace));
  // Keeps the last name record for trace process 2, so a provisional name given before the lost
  // frame is accepted as long as the final name is process 77's.
  for (const Json::Value& event : document["traceEvents"]) {
    if (event["name"] == "process_name" && event["pid"] == 2) {
      lastName = event["args"]["name"].asString();
    }
  }
  EXPECT_EQ(lastName, "Application 77");

  const std::string plot = work.Path() + "/plot.svg";
  ASSERT_EQ(Report({"plot", capture, "-o", plot}).status, 0);
  // The chart labels the process by the id taken from the lost frame.
  EXPECT_NE(ReadFile(plot).find("application process 77"), std::string::npos);
}

}  // namespace
