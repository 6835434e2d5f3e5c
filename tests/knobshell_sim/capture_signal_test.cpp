// A telemetry capture of the sample application ended by a signal instead of end-capturing: the
// file is a whole document with the events up to the signal and the statistics, the shell ends as
// the signal always made it end, and capture-report reads the file.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>
#include <thread>

#include "tests/knobshell_sim/knobshell_sim_fixture.h"

namespace KnobshellSim {
namespace {

using TestSupport::ChildProcess;
using std::chrono::milliseconds;

class CaptureSignalTest : public ServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(CaptureSignalTest, FinishesTheCaptureBeforeTheShellEnds) {
  StartService({"--skip-hsw"});
  ChildProcess app;
  ASSERT_TRUE(app.Start(SAMPLE_APP_PATH, {}, {.environment = RuntimeEnvironment()}));
  std::this_thread::sleep_for(milliseconds(1000));  // its session is up and submitting

  const std::string file = work_.Path() + "/capture.json";
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
  ASSERT_TRUE(shell.Write("telemetry begin-capturing " + file + "\n"));
  ASSERT_TRUE(shell.WaitForOutput("=> => ", 10000)) << shell.Output();
  // The capture hands each batch to the file as it comes: wait for a few dozen vsyncs there.
  const std::string vsync = "\"Name\" : \"VSync\"";
  size_t seen = 0;
  ASSERT_TRUE(WaitUntil([&] { return (seen = Occurrences(ReadFileOrEmpty(file), vsync)) >= 30; },
                        std::chrono::seconds(30), milliseconds(20)))
      << seen;
  ASSERT_TRUE(shell.Signal(GetParam()));
  EXPECT_EQ(shell.WaitForExit(10000), 128 + GetParam()) << "ended by the signal, as always";
  app.Kill();

  Json::Value document;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  const std::string text = ReadFile(file);
  std::string errors;
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &document, &errors))
      << errors << "\n" << text.substr(text.size() > 400 ? text.size() - 400 : 0);
  ASSERT_TRUE(document["Events"].isArray());
  ASSERT_TRUE(document["Stats"].isObject());
  size_t vsyncs = 0;
  for (const Json::Value& event : document["Events"]) {
    vsyncs += event["Name"] == "VSync" ? 1 : 0;
  }
  EXPECT_GE(vsyncs, seen) << "every event written before the signal is in the document";
  EXPECT_GT(document["Stats"]["NumFrames"].asDouble(), 0.0);

  for (const std::vector<std::string>& report :
       {std::vector<std::string>{"summary", file},
        std::vector<std::string>{"trace", file, "-o", work_.Path() + "/trace.json"},
        std::vector<std::string>{"plot", file, "-o", work_.Path() + "/plot.svg"}}) {
    const TestSupport::ProcessResult result = TestSupport::RunProcess(CAPTURE_REPORT_PATH, report);
    EXPECT_EQ(result.exitStatus, 0) << report[0] << ": " << result.err;
    EXPECT_EQ(result.err, "") << report[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace KnobshellSim
