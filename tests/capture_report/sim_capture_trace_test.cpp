// capture-report's timeline of a real capture: the sample application on the simulated runtime,
// captured by the knobshell program, exported by the capture-report program and replayed as the
// trace viewers replay it.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/capture_report/trace_replay.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/sim_runtime.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SimCaptureTraceTest, TheSampleApplicationsTimelineDrawsAsWritten) {
  TestSupport::SimRuntime service;
  ASSERT_TRUE(service.Start({"--skip-hsw"}));
  TestSupport::ChildProcess app;
  ASSERT_TRUE(app.Start(SAMPLE_APP_PATH, {}, {.environment = service.Environment(), .killedWithTest = true}));

  TestSupport::TempDir work;
  const std::string capture = work / "capture.json";
  const std::string script = work / "capture.txt";
  ASSERT_TRUE(TestSupport::WriteFile(
      script, "telemetry begin-capturing " + capture + "\nwait 3\ntelemetry end-capturing\n"));
  TestSupport::ProcessOptions shellOptions;
  shellOptions.environment = service.Environment();
  shellOptions.timeoutMs = 30000;
  const TestSupport::ProcessResult shell = TestSupport::RunProcess(KNOBSHELL_PATH, {"-e", "-f", script}, shellOptions);
  app.Kill();
  ASSERT_EQ(shell.exitStatus, 0) << shell.out << shell.err;

  const std::string trace = work / "trace.json";
  const TestSupport::ProcessResult report = TestSupport::RunProcess(CAPTURE_REPORT_PATH, {"trace", capture, "-o", trace});
  ASSERT_EQ(report.exitStatus, 0) << report.err;
  Json::Value document;
  const std::string text = TestSupport::ReadFile(trace);
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &document, &errors)) << errors;

  EXPECT_EQ(CaptureReportTest::TimelineProblems(document), std::vector<std::string>{});
  size_t frames = 0;
  size_t compositions = 0;
  for (const auto& [track, slices] : CaptureReportTest::SlicesByTrack(document)) {
    for (const CaptureReportTest::Slice& slice : slices) {
      (slice.name.starts_with("frame ") ? frames : compositions) += 1;
    }
  }
  // Three seconds at 90 Hz; a slow run of the simulation may drop some.
  EXPECT_GE(frames, 100u) << "the application's frames";
  EXPECT_GE(compositions, 100u) << "the compositor's";
}

}  // namespace
