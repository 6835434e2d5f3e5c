// capture-report's summary line for the display: the refresh rate from the VSync events, or what
// keeps it from being known; and captures whose statistics hold null or members the report does
// not know are read all the same.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/capture_report/report_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using CaptureReportTest::ReportRun;

ReportRun Summary(const std::string& capture) { return CaptureReportTest::Report({"summary", capture}); }

// `count` VSync events whose FrameIndex and VSyncTime step by `indexStep` and `timeStep`.
std::string VSyncs(int count, int indexStep, double timeStep) {
  std::string events;
  for (int i = 0; i < count; ++i) {
    const double time = 100.0 + i * timeStep;
    events += std::string(i == 0 ? "" : ", ") + "{\"FrameIndex\" : " + std::to_string(5000 + i * indexStep) +
              ", \"Name\" : \"VSync\", \"Time\" : " + std::to_string(100.0 + i * 0.01) +
              ", \"VSyncTime\" : " + std::to_string(time) + "}";
  }
  return events;
}

struct Display {
  const char* name;
  std::string events;
  const char* line;  // the summary's second line
};

const Display kDisplays[] = {
    {"NinetyHertz", VSyncs(200, 1, 1.0 / 90.0),
     "display: 90.00 Hz, frame budget 11.111 ms (from 200 VSync events)\n"},
    {"OneVSync", VSyncs(1, 1, 0.01),
     "display: unknown (fewer than two VSync events), frames over budget not counted\n"},
    {"TimesGoBackwards", VSyncs(200, 1, -0.01),
     "display: unknown (the VSyncTime of the 200 VSync events goes backwards or stands still from "
     "one to the next), frames over budget not counted\n"},
    {"TimesStandStill", VSyncs(200, 1, 0),
     "display: unknown (the VSyncTime of the 200 VSync events goes backwards or stands still from "
     "one to the next), frames over budget not counted\n"},
    {"IndexStandsStill", VSyncs(200, 0, 0.01),
     "display: unknown (the FrameIndex of the 200 VSync events goes backwards or stands still from "
     "one to the next), frames over budget not counted\n"},
    {"IndexGoesBackwards", VSyncs(200, -1, 0.01),
     "display: unknown (the FrameIndex of the 200 VSync events goes backwards or stands still from "
     "one to the next), frames over budget not counted\n"},
};

class SummaryDisplayTest : public ::testing::TestWithParam<Display> {};

TEST_P(SummaryDisplayTest, SaysTheRefreshRateOrWhatKeepsItFromBeingKnown) {
  TestSupport::TempDir work;
  const std::string capture = work / "capture.json";
  ASSERT_TRUE(TestSupport::WriteFile(capture, "{\"Events\" : [" + GetParam().events + "]}"));
  const ReportRun run = Summary(capture);
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t line = run.out.find('\n') + 1;
  EXPECT_EQ(run.out.substr(line, run.out.find('\n', line) + 1 - line), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Table, SummaryDisplayTest, ::testing::ValuesIn(kDisplays),
                         [](const auto& info) { return std::string(info.param.name); });

// The capture may hold null for a statistic without a sample, and members added later (a count of
// lost events), in "Stats" or beside it.
TEST(SummaryStatisticsTest, NullStatisticsAndUnknownMembersAreRead) {
  TestSupport::TempDir work;
  const std::string events = VSyncs(3, 1, 0.01);
  const std::string plain = work / "plain.json";
  const std::string later = work / "later.json";
  ASSERT_TRUE(TestSupport::WriteFile(plain, "{\"Events\" : [" + events + "], \"Stats\" : {}}"));
  ASSERT_TRUE(TestSupport::WriteFile(
      later, "{\"Events\" : [" + events + "], \"LostEvents\" : 3, \"Stats\" : {\"AppCpuRenderDurationAvg\" : null, "
             "\"AppCpuRenderDurationMin\" : null, \"LostEvents\" : 3, \"NumFrames\" : 0.0}}"));
  const ReportRun expected = Summary(plain);
  const ReportRun run = Summary(later);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The same figures, under the other file's name.
  EXPECT_EQ(run.out.substr(later.size()), expected.out.substr(plain.size()));
}

}  // namespace
