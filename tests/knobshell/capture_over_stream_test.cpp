// The telemetry commands against a real event stream: a test server on the service's port sends
// known records, the capture writes them and its statistics.

#include <gtest/gtest.h>
#include <json/reader.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "knobshell/capture/event_listener.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/shell_state.h"
#include "knobshell/shell/command_registry.h"
#include "platform/clock.h"
#include "platform/net/tcp_socket.h"
#include "telemetry/stream_constants.h"
#include "tests/knobshell/capture_records.h"
#include "tests/knobshell/fake_event_output.h"
#include "tests/knobshell/knobshell_doubles.h"
#include "tests/knobshell/shell_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/stream_test_server.h"
#include "tests/telemetry/test_records.h"

namespace {

using namespace KnobshellTest;
using namespace std::chrono_literals;
using Knobshell::CommandResult;
using TestSupport::ReadFile;

// Expected documents are written with two spaces where the file has a tab.
std::string Tabbed(const std::string& text) {
  std::string result;
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    // Every two-space pair at the start of a line becomes a tab, because lineStart stays true
    // after a replacement. For example, four leading spaces give two tabs. A single leading space
    // is kept and ends the replacing for that line.
    if (lineStart && text.compare(i, 2, "  ") == 0) {
      result += '\t';
      ++i;
      continue;
    }
    lineStart = text[i] == '\n';
    result += text[i];
  }
  return result;
}

// Counts what the stream delivered; registered ahead of the capture, so once it has seen a
// batch the capture is handling the same batch under the same lock.
class DeliveryCounter final : public Knobshell::EventListener {
 public:
  void OnEvents(const T::TelemetryEvent* const*, int32_t count) override {
    delivered.fetch_add(static_cast<size_t>(count));
  }
  // Atomic because the stream's consumer thread increments it while the test thread polls it.
  std::atomic<size_t> delivered{0};
};

class CaptureOverStreamTest : public ::testing::Test {
 protected:
  CaptureOverStreamTest() {
    Knobshell::RegisterTelemetryCommands(registry, shell, &eventOutput);
    // Added at construction, before any begin-capturing adds the capture's own listener.
    shell.events.AddListener(&counter);
  }
  // Ends a capture that a failed assertion left running. This destructor body runs before members
  // such as stream and file are destroyed.
  ~CaptureOverStreamTest() override { Knobshell::EndTelemetryCapture(shell); }

  // The test server takes the service's fixed port, so the capture's connection reaches it.
  void SetUp() override { ASSERT_TRUE(stream.Listen(T::kServerPort)); }

  CommandResult Run(const std::string& line) { return registry.Execute(line, text); }

  // Sends `records` on the connection and waits until the stream has delivered them all.
  void Deliver(const std::vector<T::TelemetryEvent>& records) {
    // The target is taken from the counter's current total before sending, so several Deliver
    // calls in one test each wait only for their own records.
    const size_t target = counter.delivered.load() + records.size();
    ASSERT_TRUE(stream.Send(T::Testing::EncodePackets(records)));
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return counter.delivered.load() >= target; }, 10s, 5ms))
        << counter.delivered.load();
  }

  void BeginAndDeliver(const std::string& path, const std::vector<T::TelemetryEvent>& records) {
    // The begin command is what connects, so Accept has to follow it.
    ASSERT_EQ(Run("telemetry begin-capturing " + path), CommandResult::Ok) << text;
    ASSERT_TRUE(stream.Accept());
    Deliver(records);
  }

  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  FakeEventOutput eventOutput;
  // Declared after the doubles it refers to, so they are built first.
  Knobshell::ShellState shell{runtime, server, output};
  Knobshell::CommandRegistry registry;
  DeliveryCounter counter;
  T::Testing::StreamTestServer stream;
  std::string text;
  TemporaryFile file{""};
};

TEST_F(CaptureOverStreamTest, EachCapturedTypeIsWrittenWithItsMembersAndOtherTypesAreLeftOut) {
  // Every value is a power of two, or its negation, so each is exact in binary floating point and
  // prints unchanged in the expected text.
  const double latency[9] = {0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125, -0.5, -0.25};
  // The RecordOfType entries carry types the capture does not write; the expected document has no
  // entries for them.
  const std::vector<T::TelemetryEvent> records = {
      VSync(10.5, 10.25, 7, 10.375),
      RecordOfType(8, 10.51),
      ProcessRecord(T::EventType::AppCompositorFocus, 10.5625, 4242),
      ProcessRecord(T::EventType::AppConnect, 10.625, 4243),
      RecordOfType(11, 10.63),
      ProcessRecord(T::EventType::AppDisconnect, 10.6875, 4244),
      LatencyTiming(10.75, latency),
      RecordOfType(12, 10.76),
      EndFrameAppTiming(10.8125, {12, 10.0, 10.5, 0.25, 10.0625, 10.3125, 0.125, -3}),
      BeginCompositorFrame(10.875, 5000000000, 1),
      EndCompositorFrame(10.9375, 11.0, 11.125, 0.001953125),
      LostFrame(11.0, 1, 4245),
      AtwFrameStats(11.0625, {11.25, 11.0, 11.03125, 11.09375, 11.125, 11.1875, 11.15625}),
      ClientConnectInfo(11.125, 4246, 1936, 7),
      RecordOfType(26, 11.13), RecordOfType(36, 11.14), RecordOfType(44, 11.15),
      RecordOfType(1, 11.16), RecordOfType(18, 11.17),
  };
  BeginAndDeliver(file.Path(), records);
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);

  // With one frame of each kind, every average, minimum and maximum equals that single value. One
  // compositor lost frame against NumFrames 1 gives 100.0 percent, and no application frame is
  // lost, giving 0.0.
  const std::string stats = Tabbed(R"({
  "AppCpuRenderDurationAvg" : 0.25,
  "AppCpuRenderDurationMax" : 0.25,
  "AppCpuRenderDurationMin" : 0.25,
  "AppFramesLost" : 0,
  "AppFramesLostPercent" : 0.0,
  "AppGpuRenderDurationAvg" : 0.25,
  "AppGpuRenderDurationMax" : 0.25,
  "AppGpuRenderDurationMin" : 0.25,
  "CompositorCpuRenderDurationAvg" : 0.0625,
  "CompositorCpuRenderDurationMax" : 0.0625,
  "CompositorCpuRenderDurationMin" : 0.0625,
  "CompositorFramesLost" : 1,
  "CompositorFramesLostPercent" : 100.0,
  "NumFrames" : 1.0,
  "QueueAheadSecondsAvg" : 0.125,
  "QueueAheadSecondsMax" : 0.125,
  "QueueAheadSecondsMin" : 0.125
})");
  // The command's text is exactly the statistics object.
  EXPECT_EQ(text, stats);
  // Members appear in key order, as the JSON writer emits them. CompositorFrameIndex 5000000000
  // does not fit in 32 bits, so this also checks that a 64-bit index survives.
  EXPECT_EQ(ReadFile(file.Path()), Tabbed(R"({
  "Events" : 
  [
    {
      "FrameIndex" : 7,
      "Name" : "VSync",
      "Time" : 10.5,
      "TimewarpGPUEndTime" : 10.375,
      "VSyncTime" : 10.25
    },
    {
      "AppCompositorFocus" : 10.5625,
      "ProcessID" : 4242
    },
    {
      "AppConnect" : 10.625,
      "ProcessID" : 4243
    },
    {
      "AppDisconnect" : 10.6875,
      "ProcessID" : 4244
    },
    {
      "ErrorRender" : -0.5,
      "ErrorTimewarp" : -0.25,
      "LatencyPostPresent" : 0.0078125,
      "LatencyRenderCpuBegin" : 0.5,
      "LatencyRenderCpuEnd" : 0.25,
      "LatencyRenderIMU" : 0.125,
      "LatencyTimewarpCpu" : 0.0625,
      "LatencyTimewarpGpuEnd" : 0.015625,
      "LatencyTimewarpLatched" : 0.03125,
      "LatencyTiming" : 10.75
    },
    {
      "AppBeginRenderingTime" : 10.0625,
      "AppEndRenderingTime" : 10.3125,
      "AppFrameIndex" : 12,
      "AppGpuRenderDuration" : 0.25,
      "AppRenderIMUTime" : 10.0,
      "AppVisibleMidpointTime" : 10.5,
      "EndFrameAppTiming" : 10.8125,
      "QueueAheadSeconds" : 0.125,
      "RenderCount" : -3
    },
    {
      "Atw" : true,
      "CompositorFrameIndex" : 5000000000,
      "Name" : "BeginCompositorFrame",
      "Time" : 10.875
    },
    {
      "DistortionGpuDuration" : 0.001953125,
      "Name" : "EndCompositorFrame",
      "Time" : 10.9375,
      "TwGpuEndTime" : 11.125,
      "VSyncTime" : 11.0
    },
    {
      "Compositor" : true,
      "LostFrame" : 11.0,
      "ProcessId" : 4245
    },
    {
      "ActualCpuCompositionBeginSec" : 11.03125,
      "ActualCpuCompositionEndSec" : 11.09375,
      "ActualCpuPresentEndSec" : 11.1875,
      "ActualCpuPresentStartSec" : 11.125,
      "ActualGpuEndTimeSec" : 11.15625,
      "DesiredCpuCompositionBeginSec" : 11.0,
      "DesiredVSyncSec" : 11.25,
      "Name" : "AtwFrameStats",
      "Time" : 11.0625
    },
    {
      "ClientConnectInfo" : 11.125,
      "CompilerVersion" : 1936,
      "RunningUnderDebugger" : true
    }
  ],
  "Stats" : 
  {
    "AppCpuRenderDurationAvg" : 0.25,
    "AppCpuRenderDurationMax" : 0.25,
    "AppCpuRenderDurationMin" : 0.25,
    "AppFramesLost" : 0,
    "AppFramesLostPercent" : 0.0,
    "AppGpuRenderDurationAvg" : 0.25,
    "AppGpuRenderDurationMax" : 0.25,
    "AppGpuRenderDurationMin" : 0.25,
    "CompositorCpuRenderDurationAvg" : 0.0625,
    "CompositorCpuRenderDurationMax" : 0.0625,
    "CompositorCpuRenderDurationMin" : 0.0625,
    "CompositorFramesLost" : 1,
    "CompositorFramesLostPercent" : 100.0,
    "NumFrames" : 1.0,
    "QueueAheadSecondsAvg" : 0.125,
    "QueueAheadSecondsMax" : 0.125,
    "QueueAheadSecondsMin" : 0.125
  }
})"));
  // "on" is recorded at begin and "off" at end.
  EXPECT_EQ(eventOutput.Calls(), (std::vector<std::string>{"on", "off"}))
      << "switched off when the consumer thread ended";
}

TEST_F(CaptureOverStreamTest, FramesOneHundredToOneHundredNinetyNineAndTwoLostApplicationFrames) {
  std::vector<T::TelemetryEvent> records;
  for (uint64_t frame = 100; frame < 200; ++frame) {
    AppendFrame(records, frame, 20.0);
  }
  // Both lost frames have 0 as the second argument, which makes them application frames, as the
  // expected 2.0 percent shows: 2 lost against 100 frames (100 to 199) is 2.0 percent, while the
  // compositor stays at 0.0.
  records.push_back(LostFrame(40.0, 0, 7));
  records.push_back(LostFrame(40.1, 0, 7));
  BeginAndDeliver(file.Path(), records);
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  // The shown text is tab-indented, so whole lines are searched with their tab and trailing comma.
  EXPECT_NE(text.find("\n\t\"NumFrames\" : 100.0,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\t\"AppFramesLostPercent\" : 2.0,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\t\"CompositorFramesLostPercent\" : 0.0,\n"), std::string::npos) << text;

  Json::Value document, shown;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
  ASSERT_TRUE(Json::Reader().parse(text, shown));
  // Parsed values are compared, so layout differences do not count.
  EXPECT_EQ(document["Stats"], shown) << "the text shown is the file's statistics";
  EXPECT_EQ(document["Events"].size(), records.size());
  EXPECT_EQ(document["Events"][0]["FrameIndex"].asUInt(), 100u) << "in delivery order";
  // The last event is the second lost frame at 40.1, so the order of delivery is kept.
  EXPECT_EQ(document["Events"][static_cast<Json::ArrayIndex>(records.size() - 1)]["LostFrame"].asDouble(), 40.1);
}

// The tail: records stamped just now are inside the stream's ordering window when end-capturing
// comes, and still reach the file.
TEST_F(CaptureOverStreamTest, EventsSentJustBeforeEndCapturingAreInTheFile) {
  ASSERT_EQ(Run("telemetry begin-capturing " + file.Path()), CommandResult::Ok) << text;
  ASSERT_TRUE(stream.Accept());
  // Stamps are taken from the monotonic clock: 30 records from now - 0.03 in 1 ms steps, all
  // recent.
  const double now = Platform::MonotonicSeconds();
  std::vector<T::TelemetryEvent> records;
  for (uint32_t frame = 0; frame < 30; ++frame) {
    records.push_back(VSync(now - 0.03 + frame * 0.001, now, frame, now));
  }
  ASSERT_TRUE(stream.Send(T::Testing::EncodePackets(records)));
  // There is no Deliver wait here; end-capturing follows the send at once, so the records may
  // still be on their way.
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok) << text;

  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document)) << ReadFile(file.Path());
  ASSERT_EQ(document["Events"].size(), records.size());
  for (Json::ArrayIndex i = 0; i < document["Events"].size(); ++i) {
    // Each FrameIndex equals its position, so the records are in time order.
    EXPECT_EQ(document["Events"][i]["FrameIndex"].asUInt(), i) << "in time order";
  }
}

TEST_F(CaptureOverStreamTest, CaptureWithoutRecordsWritesNullForWhatItHasNothingFor) {
  // With no records, Deliver's target equals the current count, so its wait ends at once.
  BeginAndDeliver(file.Path(), {});
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  const std::string stats = R"({
  "AppCpuRenderDurationAvg" : null,
  "AppCpuRenderDurationMax" : null,
  "AppCpuRenderDurationMin" : null,
  "AppFramesLost" : 0,
  "AppFramesLostPercent" : null,
  "AppGpuRenderDurationAvg" : null,
  "AppGpuRenderDurationMax" : null,
  "AppGpuRenderDurationMin" : null,
  "CompositorCpuRenderDurationAvg" : null,
  "CompositorCpuRenderDurationMax" : null,
  "CompositorCpuRenderDurationMin" : null,
  "CompositorFramesLost" : 0,
  "CompositorFramesLostPercent" : null,
  "NumFrames" : 0.0,
  "QueueAheadSecondsAvg" : null,
  "QueueAheadSecondsMax" : null,
  "QueueAheadSecondsMin" : null
})";
  EXPECT_EQ(text, Tabbed(stats));
  std::string nested = stats;
  // Inserts two spaces after each newline. The next search starts at at + 3, just past the
  // inserted spaces, so the same newline is not found again.
  for (size_t at = nested.find('\n'); at != std::string::npos; at = nested.find('\n', at + 3)) {
    nested.insert(at + 1, "  ");
  }
  // An empty event list is written as [] on the Events line itself.
  EXPECT_EQ(ReadFile(file.Path()), Tabbed("{\n  \"Events\" : [],\n  \"Stats\" : \n  " + nested + "\n}"));
}

// Holds the stream's consumer thread in its delivery until opened, as a consumer too slow for the
// stream would. Registered while it exists, and open once it is gone.
class Gate final : public Knobshell::EventListener {
 public:
  explicit Gate(Knobshell::RealtimeEventHolder& events) : events_(events) { events_.AddListener(this); }
  // Opens first, so no consumer stays blocked in OnEvents once the gate is removed.
  ~Gate() override {
    Open();
    events_.RemoveListener(this);
  }
  // entered is set before blocking, which tells the test the consumer is now held. The predicate
  // wait also returns at once if Open came first, and it is not fooled by spurious wakeups.
  void OnEvents(const T::TelemetryEvent* const*, int32_t) override {
    entered.store(true);
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  std::atomic<bool> entered{false};

 private:
  Knobshell::RealtimeEventHolder& events_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST_F(CaptureOverStreamTest, EventsTheStreamLostAreCountedInTheFilesStatistics) {
  // Built before begin-capturing, so the gate comes before the capture's listener and holds the
  // batch ahead of it.
  Gate gate(shell.events);
  ASSERT_EQ(Run("telemetry begin-capturing " + file.Path()), CommandResult::Ok) << text;
  ASSERT_TRUE(stream.Accept());
  // One record to hold the consumer in the gate, then three rings' worth behind it: the ring
  // fills while the consumer is held, and what it cannot keep is lost.
  ASSERT_TRUE(stream.Send(T::Testing::EncodePackets(std::vector<T::TelemetryEvent>{VSync(1.0, 1.0, 0, 1.0)})));
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return gate.entered.load(); }, 10s, 5ms));
  std::vector<T::TelemetryEvent> flood;
  // Three times the ring's capacity, more than the ring can keep while the consumer is held.
  for (uint32_t frame = 1; frame <= 3 * T::kRingCapacity; ++frame) {
    flood.push_back(VSync(1.0 + frame * 1e-4, 1.0, frame, 1.0));
  }
  // Sent from another thread so the test thread can open the gate while the send is still under
  // way.
  std::thread sender([&] { EXPECT_TRUE(stream.Send(T::Testing::EncodePackets(flood))); });
  std::this_thread::sleep_for(500ms);  // the receive thread fills the ring meanwhile
  gate.Open();
  sender.join();
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);

  const size_t warning = text.find("\nWARNING: ");
  ASSERT_NE(warning, std::string::npos) << text;
  const std::string_view shown = "\nWARNING: ";
  // The text is the statistics followed by "\nWARNING: N events were lost"; stoull reads N from
  // the digits after the prefix.
  const uint64_t lost = std::stoull(text.substr(warning + shown.size()));
  EXPECT_EQ(text.substr(warning), "\nWARNING: " + std::to_string(lost) + " events were lost");
  Json::Value document, statistics;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
  // The statistics are everything before the warning line.
  ASSERT_TRUE(Json::Reader().parse(text.substr(0, warning), statistics));
  EXPECT_EQ(document["Stats"], statistics) << "the text shown is the file's statistics";
  EXPECT_GT(lost, 0u);
  ASSERT_TRUE(document["Stats"]["EventsLost"].isIntegral()) << text;
  EXPECT_EQ(document["Stats"]["EventsLost"].asUInt64(), lost);
  // Events written plus events lost cannot exceed what was sent: the flood plus the first record.
  EXPECT_LE(document["Events"].size() + lost, flood.size() + 1);
}

TEST_F(CaptureOverStreamTest, EndThenBeginCapturesAgainIntoTheNewFile) {
  TemporaryFile second("");
  BeginAndDeliver(file.Path(), {VSync(1.0, 1.0, 1, 1.0), VSync(2.0, 2.0, 2, 2.0)});
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  // The second capture must hold only its own record, nothing carried over from the first file.
  BeginAndDeliver(second.Path(), {VSync(3.0, 3.0, 3, 3.0)});
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);

  Json::Value first, next;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), first));
  ASSERT_TRUE(Json::Reader().parse(ReadFile(second.Path()), next));
  EXPECT_EQ(first["Events"].size(), 2u);
  ASSERT_EQ(next["Events"].size(), 1u);
  EXPECT_EQ(next["Events"][0]["FrameIndex"].asUInt(), 3u);
  // One on/off pair per capture.
  EXPECT_EQ(eventOutput.Calls(), (std::vector<std::string>{"on", "off", "on", "off"}));
}

TEST_F(CaptureOverStreamTest, BeginWhileCapturingIsRefusedAndTheRunningCaptureGoesOn) {
  const std::string other = file.Path() + ".other";
  BeginAndDeliver(file.Path(), {VSync(1.0, 1.0, 1, 1.0), VSync(2.0, 2.0, 2, 2.0)});
  EXPECT_EQ(Run("telemetry begin-capturing " + other), CommandResult::Failed);
  EXPECT_EQ(text, "Error: A capture is already running into " + file.Path() +
                      "; end it with \"telemetry end-capturing\" first");
  // The refused begin must not even create its file.
  EXPECT_FALSE(std::filesystem::exists(other));
  Deliver({VSync(3.0, 3.0, 3, 3.0)});
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);

  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
  ASSERT_EQ(document["Events"].size(), 3u) << "each batch once: the capture is registered once";
  EXPECT_EQ(document["Events"][2]["FrameIndex"].asUInt(), 3u);
  EXPECT_EQ(eventOutput.Calls(), (std::vector<std::string>{"on", "off"}));
}

TEST_F(CaptureOverStreamTest, BeginAfterAFailedStartCapturesEveryEventOnce) {
  // A result of -1 from the event output's switch-on makes begin fail; it is set back to 0 for the
  // next begin.
  eventOutput.onResult = -1;
  ASSERT_EQ(Run("telemetry begin-capturing " + file.Path()), CommandResult::Failed);
  eventOutput.onResult = 0;
  BeginAndDeliver(file.Path(), {VSync(1.0, 1.0, 1, 1.0), VSync(2.0, 2.0, 2, 2.0)});
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
  // Exactly two events, so the failed begin left nothing behind that would write the events twice.
  EXPECT_EQ(document["Events"].size(), 2u);
}

TEST_F(CaptureOverStreamTest, StreamEndedByTheServiceStillGivesACompleteDocument) {
  BeginAndDeliver(file.Path(), {VSync(1.0, 1.0, 1, 1.0)});
  // Ends the connection from the service's side while the capture is still running.
  stream.Reset();
  std::this_thread::sleep_for(200ms);  // the consumer keeps waiting on a stream that has ended
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
  EXPECT_EQ(document["Events"].size(), 1u);
}

TEST_F(CaptureOverStreamTest, AFileThatCannotBeWrittenFailsTheEndWithTheStatistics) {
  // /dev/full can be opened, but every write to it fails with "No space left on device", so the
  // failure shows only when the file is written at end-capturing.
  BeginAndDeliver("/dev/full", {VSync(1.0, 1.0, 1, 1.0)});
  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Failed);
  // The statistics are still shown before the error line.
  EXPECT_TRUE(text.starts_with("{\n\t\"AppCpuRenderDurationAvg\" : null,")) << text;
  EXPECT_TRUE(text.ends_with("}\nError: Unable to write the capture file /dev/full: No space left on device"))
      << text;
}

TEST(CaptureWithoutStream, UnreachableStreamFailsAndEndStillWritesADocument) {
  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  FakeEventOutput eventOutput;
  Knobshell::ShellState shell{runtime, server, output};
  Knobshell::CommandRegistry registry;
  Knobshell::RegisterTelemetryCommands(registry, shell, &eventOutput);
  TemporaryFile file("");
  std::string text;
  // No test server listens on the port in this test, so the connection fails.
  EXPECT_EQ(registry.Execute("telemetry begin-capturing " + file.Path(), text),
            CommandResult::Failed);
  EXPECT_EQ(text, "Error: Unable to connect to the realtime event stream");
  EXPECT_FALSE(shell.events.StreamRunning());
  // The output is switched on for the begin and back off after its failure.
  EXPECT_EQ(eventOutput.Calls(), (std::vector<std::string>{"on", "off"}));
  // End after a failed begin still writes a document, with an empty event list and zero frames.
  EXPECT_EQ(registry.Execute("telemetry end-capturing", text), CommandResult::Ok);
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
  EXPECT_TRUE(document["Events"].isArray());
  EXPECT_EQ(document["Events"].size(), 0u);
  EXPECT_EQ(document["Stats"]["NumFrames"].asDouble(), 0.0);
}

// The shell's way out during a capture, through the shell's own loop: the file is complete when
// the shell returns, whether it met `exit` or the end of its input.
class CaptureAtExitTest : public LoopTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override { ASSERT_TRUE(stream.Listen(T::kServerPort)); }

  int RunCapturing(const std::string& input) {
    // The input is written to a temporary file and rewound, so the shell reads it from the start
    // as its input; FileCloser closes the file when it goes out of scope.
    std::unique_ptr<std::FILE, FileCloser> in(std::tmpfile());
    std::fwrite(input.data(), 1, input.size(), in.get());
    std::rewind(in.get());
    const Knobshell::ShellEnvironment environment{
        runtime, server, output, in.get(), false, [](std::chrono::milliseconds) {}, &eventOutput};
    return Knobshell::RunKnobshell({}, environment);
  }

  FakeEventOutput eventOutput;
  T::Testing::StreamTestServer stream;
  TemporaryFile file{""};
};

TEST_P(CaptureAtExitTest, LeavingTheShellDuringACaptureCompletesTheFile) {
  // Both endings return 0 after the begin line.
  EXPECT_EQ(RunCapturing("telemetry begin-capturing " + file.Path() + "\n" + GetParam()), 0);
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document)) << ReadFile(file.Path());
  EXPECT_TRUE(document["Events"].isArray());
  EXPECT_TRUE(document["Stats"].isObject());
  EXPECT_EQ(eventOutput.Calls(), (std::vector<std::string>{"on", "off"}));
  EXPECT_TRUE(stream.Accept(1000)) << "the capture had connected";
}

INSTANTIATE_TEST_SUITE_P(Endings, CaptureAtExitTest, ::testing::Values("exit\n", ""),
                         [](const auto& info) {
                           // Gives each instance a readable name, since the empty parameter would
                           // otherwise name nothing.
                           return std::string(info.param.empty() ? "EndOfInput" : "Exit");
                         });

TEST_F(CaptureOverStreamTest, ListenerThatNeverAcceptsFailsTheBeginWithinTheBoundAndTheNextBeginWorks) {
  // Fill the service port's queue: every further handshake then goes unanswered.
  std::vector<Platform::TcpSocket> queued;
  // Opens up to 64 connections that are never accepted, to fill the port's pending queue. The
  // first connect that times out at 200 ms shows the queue is full, and the loop stops there.
  for (int i = 0; i < 64; ++i) {
    Platform::TcpSocket filler;
    ASSERT_EQ(filler.Open(), Platform::NetError::kNone);
    const Platform::NetError connected = filler.Connect(Platform::kIpv4Loopback, T::kServerPort, 200);
    if (connected == Platform::NetError::kTimedOut) break;
    ASSERT_EQ(connected, Platform::NetError::kNone);
    queued.push_back(std::move(filler));
  }

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("telemetry begin-capturing " + file.Path()), CommandResult::Failed);
  // The begin must give up within the connect timeout plus a 5 s margin, not wait indefinitely.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(T::kConnectTimeoutMs) + 5s);
  EXPECT_EQ(text, "Error: Unable to connect to the realtime event stream");
  EXPECT_EQ(eventOutput.Calls(), (std::vector<std::string>{"on", "off"}));
  // End still succeeds after the failed begin.
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);

  // Once the queue is taken, the next begin connects.
  while (stream.Accept(100)) {
  }
  queued.clear();
  BeginAndDeliver(file.Path(), {VSync(1.0, 1.0, 1, 1.0)});
  ASSERT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
}

}  // namespace
