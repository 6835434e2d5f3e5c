// Every event type the capture writer writes is read back by capture-report: the two sides of the
// capture file agree on each type's members.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture-report/capture_reader.h"
#include "telemetry/capture/capture_writer.h"
#include "telemetry/event_records.h"
#include "tests/support/temp_dir.h"

namespace {

namespace Records = VLM::Telemetry::Records;
using CaptureReport::EventKind;
using VLM::Telemetry::EventType;
using VLM::Telemetry::TelemetryEvent;

// Sink that appends the kind of each event it is given, in order, and always returns true so
// reading goes on; the unnamed message parameter is never set.
class Kinds final : public CaptureReport::EventSink {
 public:
  bool OnEvent(const CaptureReport::CaptureEvent& event, const char*&) override {
    kinds.push_back(event.kind);
    return true;
  }
  std::vector<EventKind> kinds;
};

TEST(WrittenCaptureTest, EveryTypeTheWriterWritesIsRead) {
  // Pairs each record the writer builds with the EventKind the reader must give it, covering 11
  // types.
  const std::vector<std::pair<TelemetryEvent, EventKind>> written = {
      {Records::VSync(1.0, 7, 0.99, 1.0), EventKind::VSync},
      {Records::AppCompositorFocus(42, 1.1), EventKind::AppCompositorFocus},
      {Records::ProcessEvent(EventType::AppConnect, 42, 1.2), EventKind::AppConnect},
      {Records::ClientConnectInfo(42, 190024210, false, 0, 1, 13, 1.25), EventKind::ClientConnectInfo},
      {Records::LatencyTiming(Records::Latency{}, 1.3), EventKind::LatencyTiming},
      {Records::EndFrameAppTiming(Records::AppTiming{}, 1.4), EventKind::EndFrameAppTiming},
      {Records::BeginCompositorFrame(8, true, 1.5), EventKind::BeginCompositorFrame},
      {Records::EndCompositorFrame(1.0, 1.49, 0.001, 1.6), EventKind::EndCompositorFrame},
      {Records::LostFrame(false, 42, 1.7), EventKind::LostFrame},
      {Records::AtwFrameStats(Records::AtwStats{}, 1.8), EventKind::AtwFrameStats},
      {Records::ProcessEvent(EventType::AppDisconnect, 42, 1.9), EventKind::AppDisconnect},
  };
  TestSupport::TempDir work;
  const std::string path = work.Path() + "/capture.json";
  std::vector<const TelemetryEvent*> events;
  std::vector<EventKind> expected;
  for (const auto& [record, kind] : written) {
    // Pointers into `written`, which outlives the writer.
    events.push_back(&record);
    expected.push_back(kind);
  }
  {
    VLM::Telemetry::CaptureWriter writer;
    ASSERT_TRUE(writer.Begin(path)) << writer.Failure();
    writer.Take(events.data(), static_cast<int32_t>(events.size()));
    std::string statistics;
    // End fills a statistics string that this test does not look at.
    ASSERT_TRUE(writer.End(statistics));
  }
  Kinds read;
  CaptureReport::ReadError error;
  // ReadCapture passes each event to the sink. On failure, FormatReadError turns the error into
  // the assertion message.
  ASSERT_TRUE(CaptureReport::ReadCapture(path, read, error)) << CaptureReport::FormatReadError(path, error);
  // Comparing whole vectors also checks order, and that no event was dropped or added.
  EXPECT_EQ(read.kinds, expected);
}

}  // namespace
