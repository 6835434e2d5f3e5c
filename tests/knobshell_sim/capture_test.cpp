// A telemetry capture by the knobshell program against vlm-service with the sample application in
// front: the compositor's per-vsync events at 90 Hz, and statistics that agree with them.

#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/knobshell_sim/knobshell_sim_fixture.h"

namespace KnobshellSim {
namespace {

using TestSupport::ChildProcess;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr double kRefreshRate = 90.0;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
    ADD_FAILURE() << "not JSON (" << errors << "):\n" << text.substr(0, 2000);
  }
  return value;
}

// The events of the capture named `name` (the "Name" member, or the member named after the type).
std::vector<Json::Value> EventsNamed(const Json::Value& document, const std::string& name) {
  std::vector<Json::Value> found;
  for (const Json::Value& event : document["Events"]) {
    if (event["Name"].asString() == name || event.isMember(name)) found.push_back(event);
  }
  return found;
}

class CaptureTest : public ServiceTest {};

TEST_F(CaptureTest, ACaptureOfThreeSecondsHoldsTheCompositorsEventsAt90HzAndMatchingStatistics) {
  // The application is shown at once, so it is in front and its frames reach the compositor.
  StartService({"--skip-hsw"});
  ChildProcess app;
  ASSERT_NO_FATAL_FAILURE(StartApplication(app));

  const std::string file = work_.Path() + "/capture.json";
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
  // The capture may hold events from the moment the command is sent until end-capturing stops it.
  const auto begun = steady_clock::now();
  ASSERT_TRUE(shell.Write("telemetry begin-capturing " + file + "\n"));
  ASSERT_TRUE(shell.WaitForOutput("=> => ", 10000)) << shell.Output();
  std::this_thread::sleep_for(milliseconds(3000));
  const size_t beforeStats = shell.Output().size();
  ASSERT_TRUE(shell.Write("telemetry end-capturing\n"));
  ASSERT_TRUE(shell.WaitForOutput("}\n=> ", 10000, beforeStats)) << shell.Output();
  const double seconds = std::chrono::duration<double>(steady_clock::now() - begun).count();
  ASSERT_TRUE(shell.Write("exit\n"));
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  EXPECT_EQ(shell.Errors(), "");
  app.Kill();
  EXPECT_EQ(app.Errors(), "");

  const Json::Value document = Parse(ReadFile(file));
  ASSERT_TRUE(document.isObject());
  ASSERT_TRUE(document["Events"].isArray());

  // Vsyncs come every 1/90 s; a late wake-up of the compositor may skip one, never go back.
  const std::vector<Json::Value> vsyncs = EventsNamed(document, "VSync");
  ASSERT_GE(vsyncs.size(), 2u);
  size_t steps = 0, singleSteps = 0;
  for (size_t i = 1; i < vsyncs.size(); ++i) {
    const uint64_t previous = vsyncs[i - 1]["FrameIndex"].asUInt64(), index = vsyncs[i]["FrameIndex"].asUInt64();
    ASSERT_GT(index, previous) << "vsync " << i;
    ++steps;
    singleSteps += index == previous + 1 ? 1 : 0;
    const double gap = vsyncs[i]["VSyncTime"].asDouble() - vsyncs[i - 1]["VSyncTime"].asDouble();
    EXPECT_NEAR(gap, static_cast<double>(index - previous) / kRefreshRate, 1e-6) << "vsync " << i;
    EXPECT_GE(vsyncs[i]["Time"].asDouble(), vsyncs[i - 1]["Time"].asDouble()) << "vsync " << i;
  }
  EXPECT_GE(singleSteps * 10, steps * 9) << "most vsyncs follow their predecessor directly";
  // The 90 Hz is in the vsyncs' own times (above). When each record was published ("Time") is up
  // to the scheduler: a loaded machine publishes a starved compositor's records late, so their
  // spread says nothing about the capture and is not checked.

  const std::vector<Json::Value> begins = EventsNamed(document, "BeginCompositorFrame");
  const size_t ends = EventsNamed(document, "EndCompositorFrame").size();
  const size_t atwStats = EventsNamed(document, "AtwFrameStats").size();
  const size_t latencies = EventsNamed(document, "LatencyTiming").size();
  ASSERT_FALSE(begins.empty());
  // One of each per vsync; a capture's edges may cut a vsync's group.
  EXPECT_NEAR(static_cast<double>(begins.size()), static_cast<double>(vsyncs.size()), 2.0);
  EXPECT_NEAR(static_cast<double>(ends), static_cast<double>(vsyncs.size()), 2.0);
  EXPECT_NEAR(static_cast<double>(atwStats), static_cast<double>(vsyncs.size()), 2.0);
  EXPECT_NEAR(static_cast<double>(latencies), static_cast<double>(vsyncs.size()), 2.0)
      << "the application in front submits every frame";

  // The statistics shown are those written, and agree with the events of the file.
  const Json::Value& stats = document["Stats"];
  ASSERT_TRUE(stats.isObject());
  const std::string shown = shell.Output().substr(beforeStats);
  EXPECT_EQ(Parse(shown.substr(0, shown.rfind("\n=> "))), stats);
  const uint64_t first = begins.front()["CompositorFrameIndex"].asUInt64();
  const uint64_t last = begins.back()["CompositorFrameIndex"].asUInt64();
  EXPECT_DOUBLE_EQ(stats["NumFrames"].asDouble(), static_cast<double>(last - first + 1));
  EXPECT_GE(stats["NumFrames"].asDouble(), 0.6 * kRefreshRate * (seconds - 0.5));
  EXPECT_LE(stats["NumFrames"].asDouble(), kRefreshRate * seconds + 10.0);
  size_t appLost = 0, compositorLost = 0;
  for (const Json::Value& lost : EventsNamed(document, "LostFrame")) {
    (lost["Compositor"].asBool() ? compositorLost : appLost) += 1;
  }
  EXPECT_EQ(stats["AppFramesLost"].asUInt64(), appLost);
  EXPECT_EQ(stats["CompositorFramesLost"].asUInt64(), compositorLost);
  EXPECT_DOUBLE_EQ(stats["AppFramesLostPercent"].asDouble(),
                   static_cast<double>(appLost) / stats["NumFrames"].asDouble() * 100.0);
  // The application's timing statistics are those of its frame records in the file.
  const std::vector<Json::Value> appFrames = EventsNamed(document, "EndFrameAppTiming");
  ASSERT_FALSE(appFrames.empty()) << "the sample application asks for its per-frame events";
  double cpuMin = 1e300, cpuMax = -1e300, cpuSum = 0, queueSum = 0, gpuSum = 0;
  for (const Json::Value& frame : appFrames) {
    const double cpu = frame["AppEndRenderingTime"].asDouble() - frame["AppBeginRenderingTime"].asDouble();
    cpuMin = std::min(cpuMin, cpu);
    cpuMax = std::max(cpuMax, cpu);
    cpuSum += cpu;
    queueSum += frame["QueueAheadSeconds"].asDouble();
    gpuSum += frame["AppGpuRenderDuration"].asDouble();
  }
  const double count = static_cast<double>(appFrames.size());
  EXPECT_DOUBLE_EQ(stats["AppCpuRenderDurationMin"].asDouble(), cpuMin);
  EXPECT_DOUBLE_EQ(stats["AppCpuRenderDurationMax"].asDouble(), cpuMax);
  EXPECT_NEAR(stats["AppCpuRenderDurationAvg"].asDouble(), cpuSum / count, 1e-12);
  EXPECT_NEAR(stats["QueueAheadSecondsAvg"].asDouble(), queueSum / count, 1e-12);
  EXPECT_NEAR(stats["AppGpuRenderDurationAvg"].asDouble(), gpuSum / count, 1e-12);
  // The compositor spends the same CPU time on every frame here.
  EXPECT_NEAR(stats["CompositorCpuRenderDurationMin"].asDouble(), 0.0005, 1e-6);
  EXPECT_NEAR(stats["CompositorCpuRenderDurationMax"].asDouble(), 0.0005, 1e-6);
  EXPECT_NEAR(stats["CompositorCpuRenderDurationAvg"].asDouble(), 0.0005, 1e-6);
}

// A script captures for as long as it waits, and -e lets it fail loudly instead.
TEST_F(CaptureTest, AScriptThatWaitsBetweenBeginAndEndCapturesForThatLong) {
  StartService({"--skip-hsw"});
  ChildProcess app;
  ASSERT_NO_FATAL_FAILURE(StartApplication(app));

  const std::string file = work_.Path() + "/capture.json";
  const std::string script = WriteFile("capture.txt", "telemetry begin-capturing " + file +
                                                          "\nwait 1.5\ntelemetry end-capturing\n");
  const auto started = steady_clock::now();
  const auto r = RunShell({"-e", "-f", script}, "");
  const double took = std::chrono::duration<double>(steady_clock::now() - started).count();
  app.Kill();
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_GE(took, 1.5);

  const Json::Value document = Parse(ReadFile(file));
  const std::vector<Json::Value> vsyncs = EventsNamed(document, "VSync");
  ASSERT_GE(vsyncs.size(), 2u) << r.out;
  const double span = vsyncs.back()["Time"].asDouble() - vsyncs.front()["Time"].asDouble();
  EXPECT_GT(span, 1.0) << "the capture ran through the wait";
  // The runtime stamps events with the same monotonic clock: a capture that went on past
  // end-capturing would span more than the whole shell's run, however slowly that ran.
  EXPECT_LE(span, took) << "and ended with it";
  EXPECT_GE(document["Stats"]["NumFrames"].asDouble(), 0.6 * kRefreshRate * 1.0);
}

// The session the Windows suite runs under Wine too: a command file with server lines refused.
TEST_F(CaptureTest, ACommandFileCapturesTheCompositorWithServerCommandsDisabled) {
  StartService({"--skip-hsw"});
  const std::string file = work_.Path() + "/capture.json";
  const auto r = RunShell({"-d", "-f", WriteFile("capture.txt", CaptureCommands(file))}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with(kCaptureStart)) << r.out;
  EXPECT_TRUE(r.out.ends_with(kCaptureEnd)) << r.out;
  const Json::Value document = Parse(ReadFile(file));
  EXPECT_FALSE(EventsNamed(document, "VSync").empty());
}

}  // namespace
}  // namespace KnobshellSim
