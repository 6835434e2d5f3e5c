// capture-report's timeline as the trace viewers replay it: on every track each slice ends at or
// before the next one starts (in the file's microseconds), none has no length, and each process
// has one name; for generated captures whose times fall between microseconds, whose frames
// overlap, have no length or arrive late.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture-report/report_commands.h"
#include "tests/capture_report/capture_text.h"
#include "tests/capture_report/small_capture.h"
#include "tests/capture_report/trace_replay.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace CaptureReportTest;

// A frame's times; `reported` is when its event arrives.
struct FrameTimes {
  double begin;
  double end;
  double reported;
};

// `count` frames at 90 Hz from a start between microseconds, each beginning where the one before
// it ended, with an uneven bit of nanoseconds, and the compositor's work at every vsync.
std::vector<std::string> AppAt90Hz(size_t count, std::vector<FrameTimes>* changed = nullptr) {
  const double start = 1644.4477830880001;
  const double period = 1.0 / 90.0;
  std::vector<FrameTimes> frames;
  double begin = start - 0.0040313;  // the first frame began before the capture
  for (size_t i = 0; i < count; ++i) {
    const double end = begin + period + static_cast<double>((i * 7919) % 13) * 1.37e-7;
    frames.push_back({begin, end, end + 0.0003});
    begin = end;
  }
  if (changed != nullptr) {
    for (size_t i = 0; i < changed->size() && i < frames.size(); ++i) {
      const FrameTimes& change = (*changed)[i];
      if (change.reported != 0) {
        frames[i] = change;
      }
    }
  }
  std::vector<std::string> events;
  for (size_t i = 0; i < count; ++i) {
    const double vsync = start + static_cast<double>(i) * period;
    events.push_back(VSync(vsync, 1000 + i));
    events.push_back(Composition(vsync - 0.0021234567, vsync - 0.0016234567 + 1e-9 * static_cast<double>(i % 7)));
    events.push_back(Frame(i + 1, frames[i].begin, frames[i].end, frames[i].reported));
  }
  return events;
}

struct GeneratedCapture {
  const char* name;
  std::vector<std::string> events;
  size_t frames;  // frame slices the trace shows
};

std::vector<GeneratedCapture> GeneratedCaptures() {
  std::vector<GeneratedCapture> captures;
  captures.push_back({"BackToBackFramesBetweenMicroseconds", AppAt90Hz(450), 450});

  // The first frame ends as the capture begins: nothing of it is left after the cut at 0.
  std::vector<FrameTimes> beforeStart(1);
  beforeStart[0] = {1644.43, 1644.4477830880001, 1644.4478};
  captures.push_back({"FirstFrameEndsAtTheCapturesStart", AppAt90Hz(20, &beforeStart), 20});

  // Frames of no length, and frames that overlap the one before.
  std::vector<FrameTimes> odd(30);
  odd[5] = {1644.4996, 1644.4996, 1644.4997};
  odd[6] = {1644.4996, 1644.5150000004, 1644.5151};
  odd[10] = {1644.5600000004, 1644.5600000004, 1644.5601};
  odd[20] = {1644.6660000001, 1644.6800000007, 1644.6801};
  odd[21] = {1644.6750000003, 1644.6880000002, 1644.6881};
  captures.push_back({"FramesOfNoLengthAndOverlappingFrames", AppAt90Hz(30, &odd), 30});

  // A frame reported twice, the second time after the trace has moved on by more than a second.
  std::vector<std::string> late = AppAt90Hz(200);
  late.push_back(Frame(3, 1644.4686, 1644.4798, 1646.80));
  late.push_back(VSync(1646.81, 1300));
  captures.push_back({"AFrameReportedAgainLate", late, 200});

  // Frames before the process is known, named by its first lost frame.
  std::vector<std::string> adopted = AppAt90Hz(40);
  adopted.insert(adopted.begin() + 60, LostFrame(1644.6705, 4242));
  captures.push_back({"FramesOfAProcessNamedLater", adopted, 40});
  return captures;
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << errors;
  return value;
}

Json::Value Trace(const std::string& capture, const std::string& output) {
  FILE* err = std::tmpfile();
  const int status = CaptureReport::RunCaptureReport({"trace", capture, "-o", output}, stdout, err);
  EXPECT_EQ(status, 0);
  std::fclose(err);
  return ParseJson(TestSupport::ReadFile(output));
}

size_t FrameSlices(const Json::Value& trace) {
  size_t frames = 0;
  for (const auto& [track, slices] : SlicesByTrack(trace)) {
    for (const Slice& slice : slices) {
      frames += slice.name.starts_with("frame ") ? 1 : 0;
    }
  }
  return frames;
}

class GeneratedCaptureTest : public ::testing::TestWithParam<GeneratedCapture> {};

TEST_P(GeneratedCaptureTest, EveryTrackDrawsAsWritten) {
  TestSupport::TempDir work;
  const std::string capture = work / "capture.json";
  ASSERT_TRUE(TestSupport::WriteFile(capture, Capture(GetParam().events)));
  const Json::Value trace = Trace(capture, work / "trace.json");
  EXPECT_EQ(TimelineProblems(trace), std::vector<std::string>{});
  EXPECT_EQ(FrameSlices(trace), GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Table, GeneratedCaptureTest, ::testing::ValuesIn(GeneratedCaptures()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceTracksTest, TheSmallCapturesTracksDrawAsWritten) {
  TestSupport::TempDir work;
  const std::string capture = work / "capture.json";
  ASSERT_TRUE(WriteSmallCapture(capture));
  const Json::Value trace = Trace(capture, work / "trace.json");
  EXPECT_EQ(TimelineProblems(trace), std::vector<std::string>{});
  EXPECT_EQ(FrameSlices(trace), 9u);
}

TEST(TraceTracksTest, TheReplayFindsAStaircaseAndASliceOfNoLength) {
  const Json::Value trace = ParseJson(
      "{\"traceEvents\":["
      "{\"name\":\"frame 20\",\"ph\":\"X\",\"pid\":2,\"tid\":1,\"ts\":100.5,\"dur\":11.112},"
      "{\"name\":\"frame 21\",\"ph\":\"X\",\"pid\":2,\"tid\":1,\"ts\":111.611,\"dur\":11.1},"
      "{\"name\":\"frame 22\",\"ph\":\"X\",\"pid\":2,\"tid\":1,\"ts\":122.711,\"dur\":0},"
      "{\"name\":\"outer\",\"ph\":\"X\",\"pid\":3,\"tid\":1,\"ts\":0,\"dur\":50},"
      "{\"name\":\"inner\",\"ph\":\"X\",\"pid\":3,\"tid\":1,\"ts\":10,\"dur\":40}]}");
  const std::vector<std::string> problems = StackProblems(trace);
  ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find("\"frame 20\" [100.500, 111.612) ends while pid 2 tid 1: \"frame 21\" [111.611, 122.711) is on top of it"),
            std::string::npos)
      << problems[0];
  EXPECT_NE(problems[1].find("\"frame 22\" [122.711, 122.711) has no length"), std::string::npos)
      << problems[1];
}

}  // namespace
