// A telemetry capture of the sample application ended by a signal or a closed output instead of
// end-capturing: the file is a whole document with the events up to the end and the statistics,
// the shell ends as the signal always made it end, and capture-report reads the file.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "tests/knobshell_sim/knobshell_sim_fixture.h"

namespace KnobshellSim {
namespace {

using TestSupport::ChildProcess;
using std::chrono::milliseconds;

class CaptureEndingTest : public ServiceTest {
 protected:
  // Starts the sample application and a shell capturing it, and waits until a few dozen vsyncs
  // are in the file (the capture hands each batch to the file as it comes).
  void StartCapturing() {
    StartService({"--skip-hsw"});
    ASSERT_NO_FATAL_FAILURE(StartApplication(app_));
    ASSERT_TRUE(shell_.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
    ASSERT_TRUE(shell_.Write("telemetry begin-capturing " + file_ + "\n"));
    ASSERT_TRUE(shell_.WaitForOutput("=> => ", 10000)) << shell_.Output();
    const std::string vsync = "\"Name\" : \"VSync\"";
    ASSERT_TRUE(WaitUntil([&] { return (seen_ = Occurrences(ReadFileOrEmpty(file_), vsync)) >= 30; },
                          std::chrono::seconds(30), milliseconds(20)))
        << seen_;
  }

  // The file is a whole document with every event written before the shell was ended, and
  // capture-report reads it.
  void ExpectACompleteCapture() {
    Json::Value document;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    const std::string text = ReadFile(file_);
    std::string errors;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &document, &errors))
        << errors << "\n" << text.substr(text.size() > 400 ? text.size() - 400 : 0);
    ASSERT_TRUE(document["Events"].isArray());
    ASSERT_TRUE(document["Stats"].isObject());
    size_t vsyncs = 0;
    for (const Json::Value& event : document["Events"]) {
      vsyncs += event["Name"] == "VSync" ? 1 : 0;
    }
    EXPECT_GE(vsyncs, seen_) << "every event written before the end is in the document";
    EXPECT_GT(document["Stats"]["NumFrames"].asDouble(), 0.0);

    for (const std::vector<std::string>& report :
         {std::vector<std::string>{"summary", file_},
          std::vector<std::string>{"trace", file_, "-o", work_.Path() + "/trace.json"},
          std::vector<std::string>{"plot", file_, "-o", work_.Path() + "/plot.svg"}}) {
      const TestSupport::ProcessResult result = TestSupport::RunProcess(CAPTURE_REPORT_PATH, report);
      EXPECT_EQ(result.exitStatus, 0) << report[0] << ": " << result.err;
      EXPECT_EQ(result.err, "") << report[0];
    }
  }

  const std::string file_ = work_.Path() + "/capture.json";
  ChildProcess app_;
  ChildProcess shell_;
  size_t seen_ = 0;
};

class CaptureSignalTest : public CaptureEndingTest, public ::testing::WithParamInterface<int> {};

TEST_P(CaptureSignalTest, FinishesTheCaptureBeforeTheShellEnds) {
  ASSERT_NO_FATAL_FAILURE(StartCapturing());
  ASSERT_TRUE(shell_.Signal(GetParam()));
  EXPECT_EQ(shell_.WaitForExit(10000), 128 + GetParam()) << "ended by the signal, as always";
  app_.Kill();
  ExpectACompleteCapture();
}

// `knobshell | head`: once the reader of its output is gone, the shell's next write there ends it
// with SIGPIPE as it always did, but only after the capture is finished.
TEST_F(CaptureEndingTest, AClosedOutputFinishesTheCaptureBeforeTheShellEnds) {
  ASSERT_NO_FATAL_FAILURE(StartCapturing());
  shell_.CloseOutput();
  ASSERT_TRUE(shell_.Write("help telemetry\n"));
  EXPECT_EQ(shell_.WaitForExit(10000), 128 + SIGPIPE);
  EXPECT_EQ(shell_.Errors(), "");
  app_.Kill();
  ExpectACompleteCapture();
}

TEST_F(CaptureEndingTest, AClosedOutputWithoutACaptureEndsTheShellAsAlways) {
  StartService({"--skip-hsw"});
  ASSERT_TRUE(shell_.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
  ASSERT_TRUE(shell_.WaitForOutput("=> ", 10000)) << shell_.Output();
  shell_.CloseOutput();
  ASSERT_TRUE(shell_.Write("help telemetry\n"));
  EXPECT_EQ(shell_.WaitForExit(10000), 128 + SIGPIPE);
  EXPECT_EQ(shell_.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, CaptureSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace KnobshellSim
