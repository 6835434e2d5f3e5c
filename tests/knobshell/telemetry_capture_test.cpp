// The telemetry capture's parts without a stream: the file, the statistics, the event objects, the
// capture's life, and the telemetry commands where no stream gets started.

#include "knobshell/capture/telemetry_capture.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <cstring>
#include <random>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "knobshell/capture/capture_event_json.h"
#include "knobshell/capture/capture_file.h"
#include "knobshell/capture/capture_statistics.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/shell/command_registry.h"
#include "knobshell/shell/shell_state.h"
#include "tests/knobshell/capture_records.h"
#include "tests/knobshell/fake_event_output.h"
#include "tests/knobshell/knobshell_doubles.h"
#include "tests/knobshell/shell_fixture.h"
#include "tests/support/file_contents.h"

namespace {

using namespace KnobshellTest;
using Knobshell::CaptureEventJson;
using Knobshell::CaptureFile;
using Knobshell::CaptureStatistics;
using Knobshell::CommandResult;
using Knobshell::TelemetryCapture;
using TestSupport::ReadFile;

std::string WrittenWhole(const Json::Value& document) {
  std::unique_ptr<Json::StreamWriter> writer(Json::StreamWriterBuilder().newStreamWriter());
  std::ostringstream text;
  writer->write(document, &text);
  return text.str();
}

std::vector<const T::TelemetryEvent*> Pointers(const std::vector<T::TelemetryEvent>& records) {
  std::vector<const T::TelemetryEvent*> pointers;
  for (const T::TelemetryEvent& record : records) {
    pointers.push_back(&record);
  }
  return pointers;
}

void Feed(Knobshell::EventListener& listener, const std::vector<T::TelemetryEvent>& records) {
  const auto pointers = Pointers(records);
  listener.OnEvents(pointers.data(), static_cast<int32_t>(pointers.size()));
}

Json::Value Statistics(const std::vector<T::TelemetryEvent>& records) {
  CaptureStatistics statistics;
  for (const T::TelemetryEvent& record : records) {
    statistics.Take(record);
  }
  return statistics.ToJson();
}

std::vector<T::TelemetryEvent> Frames(uint64_t first, uint64_t count) {
  std::vector<T::TelemetryEvent> records;
  for (uint64_t frame = first; frame < first + count; ++frame) {
    AppendFrame(records, frame, 100.0);
  }
  return records;
}

class CaptureFileTest : public ::testing::TestWithParam<int> {
 protected:
  TemporaryFile file_{""};
};

TEST_P(CaptureFileTest, StreamedEventsGiveTheBytesOfTheWholeDocumentWrittenAtOnce) {
  std::vector<T::TelemetryEvent> records;
  for (int frame = 0; frame < GetParam(); ++frame) {
    AppendFrame(records, static_cast<uint64_t>(frame), 50.0);
  }
  Json::Value document(Json::objectValue);
  document["Events"] = Json::Value(Json::arrayValue);
  CaptureFile capture;
  ASSERT_TRUE(capture.Open(file_.Path()));
  for (const T::TelemetryEvent& record : records) {
    Json::Value object;
    ASSERT_TRUE(CaptureEventJson(record, object));
    capture.AppendEvent(object);
    document["Events"].append(object);
  }
  const Json::Value stats = Statistics(records);
  document["Stats"] = stats;
  ASSERT_TRUE(capture.Finish(stats));
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_EQ(ReadFile(file_.Path()), WrittenWhole(document));
}

INSTANTIATE_TEST_SUITE_P(EventCounts, CaptureFileTest, ::testing::Values(0, 1, 2, 30));

// A stream of every type the service sends, with payloads of random bytes half of the time (any
// double: subnormal, huge, negative zero, not a number, infinite) and of plausible timings the
// other half.
std::vector<T::TelemetryEvent> VariedStream(size_t count) {
  std::mt19937_64 random(20261213);
  std::vector<T::TelemetryEvent> records;
  for (size_t i = 0; i < count; ++i) {
    T::TelemetryEvent record = RecordOfType(static_cast<int32_t>(random() % 20), 1000.0 + i * 0.001);
    for (size_t offset = 0; offset + 8 <= T::TelemetryEvent::kPayloadSize; offset += 8) {
      const uint64_t bits = random();
      if (i % 2 == 0) {
        std::memcpy(&record.payload[offset], &bits, 8);
      } else {
        T::WritePayload(record, offset, static_cast<double>(bits % 100000) / 1024.0 - 10.0);
      }
    }
    if (i % 100 == 3) {
      T::WritePayload(record, 0, std::numeric_limits<double>::infinity());
      T::WritePayload(record, 16, -std::numeric_limits<double>::infinity());
    }
    record.time = i % 7 == 0 ? -0.0 : record.time;
    records.push_back(record);
  }
  return records;
}

TEST(CaptureFile, RecordsWrittenDirectlyGiveTheBytesOfTheValuesWrittenByJsonCpp) {
  const std::vector<T::TelemetryEvent> records = VariedStream(20000);
  TemporaryFile direct(""), throughValues("");
  CaptureFile fast, slow;
  ASSERT_TRUE(fast.Open(direct.Path()));
  ASSERT_TRUE(slow.Open(throughValues.Path()));
  size_t written = 0;
  for (const T::TelemetryEvent& record : records) {
    Json::Value object;
    const bool captured = CaptureEventJson(record, object);
    if (captured) {
      slow.AppendEvent(object);
      ++written;
    }
    EXPECT_EQ(fast.AppendRecord(record), captured) << "type " << record.type;
  }
  EXPECT_GT(written, 10000u);
  const Json::Value stats = Statistics(records);
  ASSERT_TRUE(fast.Finish(stats));
  ASSERT_TRUE(slow.Finish(stats));
  const std::string expected = ReadFile(throughValues.Path());
  EXPECT_EQ(ReadFile(direct.Path()) == expected, true) << "the files differ";
  EXPECT_NE(expected.find("null"), std::string::npos) << "the stream holds a not-a-number";
  EXPECT_NE(expected.find("e+9999"), std::string::npos) << "and an infinity";
}

TEST(CaptureFile, RealsAreWrittenAsJsonCppWritesThem) {
  for (const double value : {0.0, -0.0, 1.0, -2.5, 0.1, 1e-5, 1e21, 123456789012345678.0,
                             1.7976931348623157e308, -1.7976931348623157e308, 4.9406564584124654e-324,
                             560.37813191099997, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
    std::string direct;
    Knobshell::AppendJsonReal(direct, value);
    EXPECT_EQ(direct + "\n", Json::Value(value).toStyledString()) << value;
  }
}

TEST(CaptureFile, AFileThatCannotBeOpenedIsReportedAndNothingIsWritten) {
  CaptureFile capture;
  EXPECT_FALSE(capture.Open("/nonexistent-folder/capture.json"));
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_FALSE(capture.Open(std::filesystem::temp_directory_path().string()));
  EXPECT_TRUE(capture.Finish(Json::Value(Json::objectValue))) << "nothing was open";
}

TEST(CaptureFile, AFullDeviceMakesFinishFail) {
  CaptureFile capture;
  ASSERT_TRUE(capture.Open("/dev/full"));
  Json::Value object;
  ASSERT_TRUE(CaptureEventJson(VSync(1.0, 1.0, 1, 1.0), object));
  capture.AppendEvent(object);
  EXPECT_FALSE(capture.Finish(Statistics({})));
  EXPECT_FALSE(capture.IsOpen());
}

TEST(CaptureStatistics, WithoutRecordsEveryFigureIsZeroUnderItsName) {
  const Json::Value stats = Statistics({});
  EXPECT_EQ(stats["NumFrames"].asDouble(), 0.0);
  EXPECT_EQ(stats["AppFramesLost"].asUInt64(), 0u);
  EXPECT_EQ(stats["AppFramesLostPercent"], Json::Value(0.0));
  EXPECT_EQ(stats["CompositorFramesLostPercent"], Json::Value(0.0));
  for (const char* block : {"AppCpuRenderDuration", "AppGpuRenderDuration", "QueueAheadSeconds",
                            "CompositorCpuRenderDuration"}) {
    const std::string name(block);
    EXPECT_EQ(stats[name + "Avg"], Json::Value(0.0)) << name;
    EXPECT_EQ(stats[name + "Min"], Json::Value(0.0)) << name;
    EXPECT_EQ(stats[name + "Max"], Json::Value(0.0)) << name;
  }
  EXPECT_EQ(stats.size(), 17u);
}

TEST(CaptureStatistics, LostFramesWithoutCompositorFramesAreZeroPercentNotInfinite) {
  const Json::Value stats = Statistics({LostFrame(1.0, 0, 7), LostFrame(1.1, 1, 7)});
  EXPECT_EQ(stats["AppFramesLost"].asUInt64(), 1u);
  EXPECT_EQ(stats["CompositorFramesLost"].asUInt64(), 1u);
  EXPECT_EQ(stats["AppFramesLostPercent"], Json::Value(0.0));
  EXPECT_EQ(stats["CompositorFramesLostPercent"], Json::Value(0.0));
}

TEST(CaptureStatistics, FramesOneHundredToOneHundredNinetyNineWithTwoLostAreTwoPercent) {
  std::vector<T::TelemetryEvent> records = Frames(100, 100);
  records.push_back(LostFrame(200.0, 0, 7));
  records.push_back(LostFrame(200.1, 0, 7));
  records.push_back(LostFrame(200.2, 5, 7));  // any non-zero byte is the compositor
  const Json::Value stats = Statistics(records);
  EXPECT_EQ(stats["NumFrames"].asDouble(), 100.0);
  EXPECT_EQ(stats["AppFramesLost"].asUInt64(), 2u);
  EXPECT_EQ(stats["AppFramesLostPercent"].asDouble(), 2.0);
  EXPECT_EQ(stats["CompositorFramesLost"].asUInt64(), 1u);
  EXPECT_EQ(stats["CompositorFramesLostPercent"].asDouble(), 1.0);
}

TEST(CaptureStatistics, BlocksTakeTheirQuantitiesFromTheRightFields) {
  const std::vector<T::TelemetryEvent> records = {
      EndFrameAppTiming(1.0, {1, 0, 0, 0.25, 10.0, 10.5, 0.125, 1}),
      EndFrameAppTiming(2.0, {2, 0, 0, 0.75, 20.0, 21.5, 0.375, 1}),
      AtwFrameStats(3.0, {9.0, 9.0, 30.0, 30.25, 0, 0, 0}),
      AtwFrameStats(4.0, {9.0, 9.0, 40.0, 40.75, 0, 0, 0}),
      BeginCompositorFrame(5.0, 7, 0),
  };
  const Json::Value stats = Statistics(records);
  struct Expected {
    const char* block;
    double average, min, max;
  };
  for (const Expected& e : {Expected{"AppCpuRenderDuration", 1.0, 0.5, 1.5},
                            Expected{"AppGpuRenderDuration", 0.5, 0.25, 0.75},
                            Expected{"QueueAheadSeconds", 0.25, 0.125, 0.375},
                            Expected{"CompositorCpuRenderDuration", 0.5, 0.25, 0.75}}) {
    const std::string name(e.block);
    EXPECT_EQ(stats[name + "Avg"].asDouble(), e.average) << name;
    EXPECT_EQ(stats[name + "Min"].asDouble(), e.min) << name;
    EXPECT_EQ(stats[name + "Max"].asDouble(), e.max) << name;
  }
  EXPECT_EQ(stats["NumFrames"].asDouble(), 1.0) << "one frame seen";
}

TEST(CaptureEventJson, OnlyTheFrameTimingAndApplicationTypesAreWritten) {
  const std::vector<int32_t> captured = {4, 5, 6, 7, 9, 10, 13, 14, 15, 16, 17};
  for (int32_t type = -1; type <= 64; ++type) {
    Json::Value object("untouched");
    const bool written = CaptureEventJson(RecordOfType(type, 1.0), object);
    const bool expected =
        std::find(captured.begin(), captured.end(), type) != captured.end();
    EXPECT_EQ(written, expected) << type;
    if (!written) {
      EXPECT_EQ(object, Json::Value("untouched")) << type;
    }
  }
}

TEST(TelemetryCapture, DestructionCompletesTheDocumentAsEndWould) {
  TemporaryFile ended(""), destroyed("");
  const std::vector<T::TelemetryEvent> records = Frames(3, 4);
  TelemetryCapture first;
  ASSERT_TRUE(first.Begin(ended.Path()));
  Feed(first, records);
  std::string statistics;
  ASSERT_TRUE(first.End(statistics));
  {
    TelemetryCapture second;
    ASSERT_TRUE(second.Begin(destroyed.Path()));
    Feed(second, records);
  }
  EXPECT_EQ(ReadFile(destroyed.Path()), ReadFile(ended.Path()));
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(destroyed.Path()), document));
  EXPECT_EQ(document["Events"].size(), records.size());
  EXPECT_EQ(document["Stats"]["NumFrames"].asDouble(), 4.0);
}

TEST(TelemetryCapture, BeginningAgainCompletesTheEarlierFileAndStartsAfresh) {
  TemporaryFile earlier(""), later("");
  TelemetryCapture capture;
  ASSERT_TRUE(capture.Begin(earlier.Path()));
  Feed(capture, Frames(0, 2));
  ASSERT_TRUE(capture.Begin(later.Path()));
  Feed(capture, Frames(10, 1));
  std::string statistics;
  ASSERT_TRUE(capture.End(statistics));
  Json::Value first, second;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(earlier.Path()), first));
  ASSERT_TRUE(Json::Reader().parse(ReadFile(later.Path()), second));
  EXPECT_EQ(first["Events"].size(), 10u);
  EXPECT_EQ(first["Stats"]["NumFrames"].asDouble(), 2.0);
  EXPECT_EQ(second["Events"].size(), 5u);
  EXPECT_EQ(second["Stats"]["NumFrames"].asDouble(), 1.0) << "the statistics started again";
}

TEST(TelemetryCapture, EndWithoutACaptureGivesNoText) {
  TelemetryCapture capture;
  std::string statistics = "left over";
  EXPECT_TRUE(capture.End(statistics));
  EXPECT_EQ(statistics, "");
}

// The telemetry commands where no stream starts: those need no event socket.
class TelemetryCommandsTest : public ::testing::Test {
 protected:
  TelemetryCommandsTest() {
    Knobshell::RegisterTelemetryCommands(registry, shell, &eventOutput);
  }
  ~TelemetryCommandsTest() override { Knobshell::EndTelemetryCapture(shell); }

  CommandResult Run(const std::string& line) { return registry.Execute(line, text); }

  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  FakeEventOutput eventOutput;
  Knobshell::ShellState shell{runtime, server, output};
  Knobshell::CommandRegistry registry;
  std::string text;
  TemporaryFile file{"earlier content"};
};

TEST_F(TelemetryCommandsTest, HelpShowsTheGroupAndItsUsages) {
  EXPECT_EQ(Run("help telemetry"), CommandResult::Ok);
  EXPECT_EQ(text, "\tbegin-capturing\n\tend-capturing\n");
  EXPECT_EQ(Run("help telemetry begin-capturing"), CommandResult::Ok);
  EXPECT_EQ(text, "<filename>");
  EXPECT_EQ(Run("help telemetry end-capturing"), CommandResult::Ok);
  EXPECT_EQ(text, "");
}

TEST_F(TelemetryCommandsTest, BeginWithoutAFileNameIsMissingArguments) {
  EXPECT_EQ(Run("telemetry begin-capturing"), CommandResult::MissingArguments);
  EXPECT_EQ(Run("telemetry begin-capturing -x"), CommandResult::MissingArguments);
  EXPECT_TRUE(eventOutput.Calls().empty());
}

TEST_F(TelemetryCommandsTest, EndWithoutACaptureIsOkWithoutText) {
  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  EXPECT_EQ(text, "");
}

TEST_F(TelemetryCommandsTest, UnwritableFileFailsWithoutSwitchingTheOutputOn) {
  EXPECT_EQ(Run("telemetry begin-capturing /nonexistent-folder/capture.json"),
            CommandResult::Failed);
  EXPECT_EQ(text, "Error: Unable to open file: /nonexistent-folder/capture.json");
  EXPECT_TRUE(eventOutput.Calls().empty());
  EXPECT_FALSE(shell.events.StreamRunning());
  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  EXPECT_EQ(text, "");
}

TEST_F(TelemetryCommandsTest, RefusedEventOutputFailsAndEndStillWritesADocument) {
  eventOutput.onResult = -3002;
  EXPECT_EQ(Run("telemetry begin-capturing " + file.Path()), CommandResult::Failed);
  EXPECT_EQ(text, "Error: The runtime refused to switch on its realtime event output");
  EXPECT_FALSE(shell.events.StreamRunning());
  EXPECT_EQ(eventOutput.Calls(), std::vector<std::string>{"on"});

  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  const Json::Value stats = Statistics({});
  Json::Value document(Json::objectValue);
  document["Events"] = Json::Value(Json::arrayValue);
  document["Stats"] = stats;
  EXPECT_EQ(ReadFile(file.Path()), WrittenWhole(document));
  EXPECT_EQ(text, WrittenWhole(stats));
}

TEST_F(TelemetryCommandsTest, WithoutAnEventOutputNoCaptureStarts) {
  Knobshell::CommandRegistry bare;
  Knobshell::RegisterTelemetryCommands(bare, shell, nullptr);
  EXPECT_EQ(bare.Execute("telemetry begin-capturing " + file.Path(), text), CommandResult::Failed);
  EXPECT_FALSE(shell.events.StreamRunning());
}

}  // namespace
