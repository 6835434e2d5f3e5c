// The telemetry capture's parts without a stream: the file, the statistics, the event objects, the
// capture's life, and the telemetry commands where no stream gets started.

#include "knobshell/capture/telemetry_capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

#include "platform/json_text.h"
#include "telemetry/capture/capture_event_json.h"
#include "telemetry/capture/capture_file.h"
#include "telemetry/capture/capture_statistics.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/shell_state.h"
#include "knobshell/shell/command_registry.h"
#include "tests/knobshell/capture_records.h"
#include "tests/knobshell/fake_event_output.h"
#include "tests/knobshell/knobshell_doubles.h"
#include "tests/knobshell/shell_fixture.h"
#include "tests/support/capture_json.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/telemetry/capture_golden.h"

namespace {

using namespace KnobshellTest;
using TestSupport::CaptureEventJson;
using TestSupport::CaptureObjectJson;
using VLM::Telemetry::CaptureFile;
using VLM::Telemetry::CaptureObject;
using VLM::Telemetry::CaptureStatistics;
using Knobshell::CommandResult;
using Knobshell::TelemetryCapture;
using TestSupport::ReadFile;

// Serialises with the builder's default settings; every comparison in this file treats that text
// as the reference form.
std::string WrittenWhole(const Json::Value& document) {
  std::unique_ptr<Json::StreamWriter> writer(Json::StreamWriterBuilder().newStreamWriter());
  std::ostringstream text;
  writer->write(document, &text);
  return text.str();
}

// The pointers point into the records, so the vector must outlive them.
std::vector<const T::TelemetryEvent*> Pointers(const std::vector<T::TelemetryEvent>& records) {
  std::vector<const T::TelemetryEvent*> pointers;
  for (const T::TelemetryEvent& record : records) {
    pointers.push_back(&record);
  }
  return pointers;
}

// Delivers every record in a single OnEvents batch.
void Feed(Knobshell::EventListener& listener, const std::vector<T::TelemetryEvent>& records) {
  const auto pointers = Pointers(records);
  listener.OnEvents(pointers.data(), static_cast<int32_t>(pointers.size()));
}

CaptureObject StatisticsObject(const std::vector<T::TelemetryEvent>& records) {
  CaptureStatistics statistics;
  for (const T::TelemetryEvent& record : records) {
    statistics.Take(record);
  }
  return statistics.ToObject();
}

Json::Value Statistics(const std::vector<T::TelemetryEvent>& records) {
  return CaptureObjectJson(StatisticsObject(records));
}

// Frames first through first + count - 1, so Frames(3, 4) gives frames 3 to 6.
std::vector<T::TelemetryEvent> Frames(uint64_t first, uint64_t count) {
  std::vector<T::TelemetryEvent> records;
  for (uint64_t frame = first; frame < first + count; ++frame) {
    AppendFrame(records, frame, 100.0);
  }
  return records;
}

// A FIFO in a folder of its own, and the test as its reader once Read opens it (without waiting
// for a writer). What a writer has written stays in the pipe until ReadToEnd takes it.
class Fifo {
 public:
  Fifo() { EXPECT_EQ(mkfifo(path_.c_str(), 0600), 0); }
  ~Fifo() { StopReading(); }
  const std::string& Path() const { return path_; }

  // O_NONBLOCK lets the open return at once even though no writer is present yet.
  void Read() { reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); ASSERT_GE(reader_, 0); }
  void StopReading() {
    if (reader_ >= 0) close(reader_);
    reader_ = -1;
  }
  // Everything written, once the writer has closed its end.
  std::string ReadToEnd() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(reader_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    EXPECT_EQ(got, 0) << "the writer has closed its end";
    return text;
  }

 private:
  // The folder is declared before the path, so it is built first and the path can be made from it.
  TestSupport::TempDir folder_{"knobshell-fifo-"};
  std::string path_ = folder_ / "capture.fifo";
  int reader_ = -1;
};

class CaptureFileTest : public ::testing::TestWithParam<int> {
 protected:
  // The file starts out empty.
  TemporaryFile file_{""};
};

TEST_P(CaptureFileTest, StreamedEventsGiveTheBytesOfTheWholeDocumentWrittenAtOnce) {
  std::vector<T::TelemetryEvent> records;
  // The parameter is the number of frames; 0 must still produce a document with an empty Events
  // array.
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
    ASSERT_TRUE(capture.AppendRecord(record));
    document["Events"].append(object);
  }
  const CaptureObject stats = StatisticsObject(records);
  document["Stats"] = CaptureObjectJson(stats);
  ASSERT_TRUE(capture.Finish(stats));
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_EQ(ReadFile(file_.Path()), WrittenWhole(document));
}

INSTANTIATE_TEST_SUITE_P(EventCounts, CaptureFileTest, ::testing::Values(0, 1, 2, 30));

// A stream of every type the service sends, with payloads of random bytes half of the time (any
// double: subnormal, huge, negative zero, not a number, infinite) and of plausible timings the
// other half.
std::vector<T::TelemetryEvent> VariedStream(size_t count) {
  // The fixed seed yields the same stream on every run.
  std::mt19937_64 random(20261213);
  std::vector<T::TelemetryEvent> records;
  for (size_t i = 0; i < count; ++i) {
    // Types 0 to 19; the times rise by 0.001 from 1000.
    T::TelemetryEvent record = RecordOfType(static_cast<int32_t>(random() % 20), 1000.0 + i * 0.001);
    // The payload is filled in whole 8-byte steps; a tail shorter than 8 bytes is left as
    // RecordOfType made it.
    for (size_t offset = 0; offset + 8 <= T::TelemetryEvent::kPayloadSize; offset += 8) {
      const uint64_t bits = random();
      // Even records get raw random bits, which can hold any double. Odd records get bits % 100000
      // / 1024 - 10, a value from -10 up to about 87.66.
      if (i % 2 == 0) {
        std::memcpy(&record.payload[offset], &bits, 8);
      } else {
        T::WritePayload(record, offset, static_cast<double>(bits % 100000) / 1024.0 - 10.0);
      }
    }
    // Records 3, 103, 203 and so on are odd, so these infinities replace values that were
    // otherwise plausible.
    if (i % 100 == 3) {
      T::WritePayload(record, 0, std::numeric_limits<double>::infinity());
      T::WritePayload(record, 16, -std::numeric_limits<double>::infinity());
    }
    // Records 0, 7, 14 and so on carry a negative-zero time.
    record.time = i % 7 == 0 ? -0.0 : record.time;
    records.push_back(record);
  }
  return records;
}

TEST(CaptureFile, RecordsWrittenDirectlyGiveTheBytesOfTheValuesWrittenByJsonCpp) {
  const std::vector<T::TelemetryEvent> records = VariedStream(20000);
  TemporaryFile direct("");
  CaptureFile fast;
  ASSERT_TRUE(fast.Open(direct.Path()));
  Json::Value throughValues(Json::objectValue);
  throughValues["Events"] = Json::Value(Json::arrayValue);
  size_t written = 0;
  for (const T::TelemetryEvent& record : records) {
    Json::Value object;
    const bool captured = CaptureEventJson(record, object);
    if (captured) {
      throughValues["Events"].append(object);
      ++written;
    }
    // AppendRecord accepts exactly the types CaptureEventJson writes.
    EXPECT_EQ(fast.AppendRecord(record), captured) << "type " << record.type;
  }
  EXPECT_GT(written, 10000u);
  const CaptureObject stats = StatisticsObject(records);
  throughValues["Stats"] = CaptureObjectJson(stats);
  ASSERT_TRUE(fast.Finish(stats));
  const std::string expected = WrittenWhole(throughValues);
  // A bare equality check, so a mismatch does not print two multi-megabyte texts.
  EXPECT_EQ(ReadFile(direct.Path()) == expected, true) << "the files differ";
  EXPECT_NE(expected.find("null"), std::string::npos) << "the stream holds a not-a-number";
  // JsonCpp writes NaN as null and infinity as 1e+9999, so both spellings must occur in the
  // expected text.
  EXPECT_NE(expected.find("e+9999"), std::string::npos) << "and an infinity";
}

// The golden capture, which the writer's suite on every system compares the writer's bytes with,
// is what JsonCpp writes for its values.
TEST(CaptureFile, TheGoldenCaptureIsWhatJsonCppWritesForItsValues) {
  Json::Value document(Json::objectValue);
  document["Events"] = Json::Value(Json::arrayValue);
  CaptureStatistics statistics;
  for (const T::TelemetryEvent& record : TelemetryTest::GoldenRecords()) {
    statistics.Take(record);
    Json::Value object;
    if (CaptureEventJson(record, object)) {
      document["Events"].append(object);
    }
  }
  statistics.SetEventsLost(TelemetryTest::kGoldenEventsLost);
  document["Stats"] = CaptureObjectJson(statistics.ToObject());
  // Exactly one golden record has a type that is not written.
  EXPECT_EQ(document["Events"].size(), TelemetryTest::GoldenRecords().size() - 1) << "one left out";
  EXPECT_EQ(WrittenWhole(document), TelemetryTest::kGoldenDocument);
  EXPECT_EQ(WrittenWhole(document["Stats"]), TelemetryTest::kGoldenStatistics);
}

// A capture finished with no statistics members has them as JsonCpp puts an empty object.
TEST(CaptureFile, EmptyStatisticsAreWrittenAsJsonCppWritesAnEmptyObject) {
  TemporaryFile file("");
  CaptureFile capture;
  ASSERT_TRUE(capture.Open(file.Path()));
  ASSERT_TRUE(capture.AppendRecord(VSync(1.0, 1.0, 1, 1.0)));
  ASSERT_TRUE(capture.Finish(CaptureObject()));
  Json::Value object;
  ASSERT_TRUE(CaptureEventJson(VSync(1.0, 1.0, 1, 1.0), object));
  Json::Value document(Json::objectValue);
  // Appending to a null member turns it into an array.
  document["Events"].append(object);
  document["Stats"] = Json::Value(Json::objectValue);
  EXPECT_EQ(ReadFile(file.Path()), WrittenWhole(document));
}

TEST(CaptureFile, RealsAreWrittenAsJsonCppWritesThem) {
  for (const double value : {0.0, -0.0, 1.0, -2.5, 0.1, 1e-5, 1e21, 123456789012345678.0,
                             1.7976931348623157e308, -1.7976931348623157e308, 4.9406564584124654e-324,
                             560.37813191099997, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
    std::string direct;
    Platform::AppendJsonReal(direct, value);
    // toStyledString ends with a newline that AppendJsonReal does not write.
    EXPECT_EQ(direct + "\n", Json::Value(value).toStyledString()) << value;
  }
}

TEST(CaptureFile, AFileThatCannotBeOpenedIsReportedWithTheReasonAndNothingIsWritten) {
  // A FIFO with no reader gets the capture's own reason text, not a system message, and Open fails
  // at once.
  Fifo unread;
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/nonexistent-folder/capture.json", "No such file or directory"},
      {std::filesystem::temp_directory_path().string(), "Is a directory"},
      {unread.Path(), "no process is reading the FIFO"},  // at once, not waiting for one
  };
  for (const auto& [path, reason] : cases) {
    CaptureFile capture;
    EXPECT_FALSE(capture.Open(path)) << path;
    EXPECT_FALSE(capture.IsOpen()) << path;
    EXPECT_EQ(capture.Failure(), reason) << path;
    // Finish succeeds when nothing was open.
    EXPECT_TRUE(capture.Finish(CaptureObject())) << "nothing was open";
  }
}

TEST(CaptureFile, AFullDeviceMakesFinishFailWithTheReason) {
  CaptureFile capture;
  // /dev/full opens normally and the record is accepted; the write error only appears at Finish.
  ASSERT_TRUE(capture.Open("/dev/full"));
  EXPECT_EQ(capture.Failure(), "");
  ASSERT_TRUE(capture.AppendRecord(VSync(1.0, 1.0, 1, 1.0)));
  EXPECT_FALSE(capture.Finish(StatisticsObject({})));
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_EQ(capture.Failure(), "No space left on device");
}

TEST(CaptureFile, AFifoWithAReaderGetsTheDocumentAFileWouldGet) {
  Fifo fifo;
  TemporaryFile file("");
  // The reader must exist before Open, or Open fails as it does for the unread FIFO.
  fifo.Read();
  CaptureFile toFifo, toFile;
  ASSERT_TRUE(toFifo.Open(fifo.Path())) << toFifo.Failure();
  ASSERT_TRUE(toFile.Open(file.Path()));
  for (const T::TelemetryEvent& record : Frames(1, 3)) {
    toFifo.AppendRecord(record);
    toFile.AppendRecord(record);
  }
  ASSERT_TRUE(toFifo.Finish(StatisticsObject(Frames(1, 3))));
  ASSERT_TRUE(toFile.Finish(StatisticsObject(Frames(1, 3))));
  // The test reads only after both Finish calls, so the whole document has to fit in the pipe.
  EXPECT_EQ(fifo.ReadToEnd(), ReadFile(file.Path()));
}

// A writer to a pipe without a reader is sent SIGPIPE, which would end the shell: the capture
// reports the write as failed instead.
TEST(CaptureFile, AFifoWhoseReaderWentAwayFailsTheFinishWithoutEndingTheProcess) {
  Fifo fifo;
  fifo.Read();
  CaptureFile capture;
  ASSERT_TRUE(capture.Open(fifo.Path())) << capture.Failure();
  // The reader goes away after Open has succeeded; Flush then forces a write into the pipe that
  // nobody reads.
  fifo.StopReading();
  capture.AppendRecord(VSync(1.0, 1.0, 1, 1.0));
  capture.Flush();
  EXPECT_FALSE(capture.Finish(StatisticsObject({})));
  // The process survives to reach this check, and the failure is reported with the system's text
  // for EPIPE.
  EXPECT_EQ(capture.Failure(), "Broken pipe");
}

// Nothing measured is written as null, so that it cannot be taken for a measured 0; the counts
// are counts, 0 when nothing was counted.
TEST(CaptureStatistics, WithoutRecordsEveryFigureWithoutASampleIsNull) {
  const Json::Value stats = Statistics({});
  EXPECT_EQ(stats["NumFrames"], Json::Value(0.0));
  EXPECT_EQ(stats["AppFramesLost"], Json::Value(Json::UInt64(0)));
  EXPECT_EQ(stats["CompositorFramesLost"], Json::Value(Json::UInt64(0)));
  EXPECT_TRUE(stats["AppFramesLostPercent"].isNull());
  EXPECT_TRUE(stats["CompositorFramesLostPercent"].isNull());
  for (const char* block : {"AppCpuRenderDuration", "AppGpuRenderDuration", "QueueAheadSeconds",
                            "CompositorCpuRenderDuration"}) {
    const std::string name(block);
    for (const char* figure : {"Avg", "Min", "Max"}) {
      EXPECT_TRUE(stats.isMember(name + figure)) << name + figure;
      EXPECT_TRUE(stats[name + figure].isNull()) << name + figure;
    }
  }
  // Seventeen members: three counts, two percentages, and three figures for each of four blocks.
  EXPECT_EQ(stats.size(), 17u);
}

// Lost frames without a frame count have no share to give: no percentage rather than 0 %.
TEST(CaptureStatistics, LostFramesWithoutCompositorFramesHaveNoPercentage) {
  // A zero second argument counts against the application; a non-zero one counts against the
  // compositor.
  const Json::Value stats = Statistics({LostFrame(1.0, 0, 7), LostFrame(1.1, 0, 7), LostFrame(1.2, 1, 7)});
  EXPECT_EQ(stats["AppFramesLost"].asUInt64(), 2u);
  EXPECT_EQ(stats["CompositorFramesLost"].asUInt64(), 1u);
  EXPECT_TRUE(stats["AppFramesLostPercent"].isNull()) << stats["AppFramesLostPercent"];
  EXPECT_TRUE(stats["CompositorFramesLostPercent"].isNull()) << stats["CompositorFramesLostPercent"];
}

// Each block has figures from its first value on, whatever the others took; a frame count gives
// the percentages, a real 0 among them when nothing was lost.
TEST(CaptureStatistics, EachFigureIsThereOnceItHasASample) {
  const struct {
    const char* name;
    std::vector<T::TelemetryEvent> records;
    std::vector<std::string> present;  // the figures that are not null
  } cases[] = {
      {"nothing the figures take", {VSync(1.0, 1.0, 1, 1.0), LostFrame(1.1, 0, 7)}, {}},
      {"one compositor frame",
       {BeginCompositorFrame(1.0, 9, 0)},
       {"AppFramesLostPercent", "CompositorFramesLostPercent"}},
      {"compositor timing",
       {AtwFrameStats(3.0, {9.0, 9.0, 30.0, 30.25, 0, 0, 0})},
       {"CompositorCpuRenderDurationAvg", "CompositorCpuRenderDurationMin", "CompositorCpuRenderDurationMax"}},
      {"application timing",
       {EndFrameAppTiming(1.0, {1, 0, 0, 0.25, 10.0, 10.5, 0.125, 1})},
       {"AppCpuRenderDurationAvg", "AppCpuRenderDurationMin", "AppCpuRenderDurationMax",
        "AppGpuRenderDurationAvg", "AppGpuRenderDurationMin", "AppGpuRenderDurationMax",
        "QueueAheadSecondsAvg", "QueueAheadSecondsMin", "QueueAheadSecondsMax"}},
  };
  for (const auto& c : cases) {
    const Json::Value stats = Statistics(c.records);
    for (const std::string& name : stats.getMemberNames()) {
      // The three counts are always numbers; every other member is a double exactly when the case
      // lists it, and null otherwise.
      if (name == "NumFrames" || name == "AppFramesLost" || name == "CompositorFramesLost") {
        EXPECT_TRUE(stats[name].isNumeric()) << c.name << ": " << name;
        continue;
      }
      const bool present = std::find(c.present.begin(), c.present.end(), name) != c.present.end();
      EXPECT_EQ(stats[name].isDouble(), present) << c.name << ": " << name << " = " << stats[name];
      EXPECT_EQ(stats[name].isNull(), !present) << c.name << ": " << name;
    }
  }
  // One compositor frame with nothing lost gives a real 0 percent rather than null.
  EXPECT_EQ(Statistics({BeginCompositorFrame(1.0, 9, 0)})["AppFramesLostPercent"], Json::Value(0.0));
}

TEST(CaptureStatistics, FramesOneHundredToOneHundredNinetyNineWithTwoLostAreTwoPercent) {
  std::vector<T::TelemetryEvent> records = Frames(100, 100);
  records.push_back(LostFrame(200.0, 0, 7));
  records.push_back(LostFrame(200.1, 0, 7));
  records.push_back(LostFrame(200.2, 5, 7));  // any non-zero byte is the compositor
  const Json::Value stats = Statistics(records);
  // Frames 100 to 199 are 100 frames, so 2 application losses give 2 percent and 1 compositor loss
  // gives 1 percent.
  EXPECT_EQ(stats["NumFrames"].asDouble(), 100.0);
  EXPECT_EQ(stats["AppFramesLost"].asUInt64(), 2u);
  EXPECT_EQ(stats["AppFramesLostPercent"].asDouble(), 2.0);
  EXPECT_EQ(stats["CompositorFramesLost"].asUInt64(), 1u);
  EXPECT_EQ(stats["CompositorFramesLostPercent"].asDouble(), 1.0);
}

TEST(CaptureStatistics, BlocksTakeTheirQuantitiesFromTheRightFields) {
  // As the expected figures show, the application CPU duration is 10.5 - 10.0 = 0.5 and 21.5 -
  // 20.0 = 1.5, with a mean of 1.0. The compositor duration is 30.25 - 30.0 = 0.25 and 40.75 -
  // 40.0 = 0.75, with a mean of 0.5. The GPU and queue-ahead values are taken directly: 0.25/0.75
  // and 0.125/0.375.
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

// A capture of about 31 hours at 90 Hz. Added up plainly, ten million frame times of 1/90 s come
// to a mean 2.5e-10 above the one value taken, beyond the maximum; the alternating frame times of
// a 60 Hz and a 90 Hz application drift as far from their mean.
TEST(StatisticBlock, TheMeanOfALongSequenceStaysExactAndWithinItsExtremes) {
  constexpr uint64_t kCount = 10'000'000;
  const struct {
    const char* name;
    double first, second;  // taken in turn
  } cases[] = {
      {"one frame time", 1.0 / 90.0, 1.0 / 90.0},
      {"two frame times", 1.0 / 90.0, 1.0 / 60.0},
      {"a duration and a long one", 0.7, 2.2e-3},
  };
  for (const auto& c : cases) {
    VLM::Telemetry::StatisticBlock block;
    // Values are taken in pairs, so each one is taken five million times.
    for (uint64_t i = 0; i < kCount; i += 2) {
      block.Take(c.first);
      block.Take(c.second);
    }
    const double exact = c.first / 2 + c.second / 2;
    ASSERT_TRUE(block.Average().has_value());
    const double average = *block.Average();
    EXPECT_LE(average, *block.Max()) << c.name;
    EXPECT_GE(average, *block.Min()) << c.name;
    // The tolerance is relative: one part in 10^15 of the exact mean.
    EXPECT_NEAR(average, exact, std::abs(exact) * 1e-15) << c.name;
    if (c.first == c.second) {
      EXPECT_EQ(average, c.first) << c.name;
    }
  }
}

TEST(StatisticBlock, AnEmptyBlockHasNoFiguresAndAnInfiniteValueKeepsItsMean) {
  VLM::Telemetry::StatisticBlock block;
  EXPECT_FALSE(block.Average().has_value());
  EXPECT_FALSE(block.Min().has_value());
  EXPECT_FALSE(block.Max().has_value());
  block.Take(1.0);
  block.Take(std::numeric_limits<double>::infinity());
  // An infinite value makes the mean infinite, and a later NaN makes it NaN.
  EXPECT_EQ(block.Average(), std::numeric_limits<double>::infinity());
  block.Take(std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(*block.Average())) << "written as null";
}

// The stream's losses in the statistics, under a name of their own: a file that lost events says
// so. A capture that lost none writes the statistics it always wrote.
TEST(TelemetryCapture, TheEventsTheStreamLostAreInTheStatistics) {
  for (const uint64_t lost : {uint64_t{0}, uint64_t{6843855}}) {
    TemporaryFile file("");
    TelemetryCapture capture;
    ASSERT_TRUE(capture.Begin(file.Path()));
    Feed(capture, Frames(3, 4));
    capture.RecordEventsLost(lost);
    std::string statistics;
    ASSERT_TRUE(capture.End(statistics));
    Json::Value expected = Statistics(Frames(3, 4));  // the other members as they were
    // With no losses the statistics have no EventsLost member at all, so they match what a capture
    // without this figure writes.
    if (lost > 0) {
      expected["EventsLost"] = Json::UInt64(lost);
    }
    EXPECT_EQ(statistics, WrittenWhole(expected)) << lost;
    Json::Value document;
    ASSERT_TRUE(Json::Reader().parse(ReadFile(file.Path()), document));
    EXPECT_EQ(WrittenWhole(document["Stats"]), statistics) << "the file holds what is shown";
  }
}

TEST(CaptureEventJson, OnlyTheFrameTimingAndApplicationTypesAreWritten) {
  // The loop also covers -1 and types far beyond those the service sends. A type that is not
  // written must leave the object exactly as it was.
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
    // No End call here: the destructor at the closing brace has to finish the file.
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
  // Each frame from AppendFrame gives five written events, so two frames give ten and one frame
  // gives five.
  EXPECT_EQ(first["Events"].size(), 10u);
  EXPECT_EQ(first["Stats"]["NumFrames"].asDouble(), 2.0);
  EXPECT_EQ(second["Events"].size(), 5u);
  EXPECT_EQ(second["Stats"]["NumFrames"].asDouble(), 1.0) << "the statistics started again";
}

TEST(TelemetryCapture, EndWithoutACaptureGivesNoText) {
  TelemetryCapture capture;
  std::string statistics = "left over";
  EXPECT_TRUE(capture.End(statistics));
  // The output string is cleared, not left with its earlier content.
  EXPECT_EQ(statistics, "");
}

// The telemetry commands where no stream starts: those need no event socket.
class TelemetryCommandsTest : public ::testing::Test {
 protected:
  TelemetryCommandsTest() {
    // The telemetry commands are registered against the fake event output so that switching it on
    // can be observed.
    Knobshell::RegisterTelemetryCommands(registry, shell, &eventOutput);
  }
  // The capture is ended in the fixture's destructor body, which runs before the members are
  // destroyed, so the file still exists when the capture completes it.
  ~TelemetryCommandsTest() override { Knobshell::EndTelemetryCapture(shell); }

  // Each run overwrites text with the command's output.
  CommandResult Run(const std::string& line) { return registry.Execute(line, text); }

  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  FakeEventOutput eventOutput;
  Knobshell::ShellState shell{runtime, server, output};
  Knobshell::CommandRegistry registry;
  std::string text;
  // The earlier content lets a test show that a capture replaces the file instead of appending to
  // it.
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
  // An argument starting with a dash is not taken as a file name.
  EXPECT_EQ(Run("telemetry begin-capturing -x"), CommandResult::MissingArguments);
  EXPECT_TRUE(eventOutput.Calls().empty());
}

TEST_F(TelemetryCommandsTest, EndWithoutACaptureIsOkWithoutText) {
  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  EXPECT_EQ(text, "");
}

TEST_F(TelemetryCommandsTest, UnwritableFileFailsWithTheReasonWithoutSwitchingTheOutputOn) {
  Fifo unread;
  const std::string folder = std::filesystem::temp_directory_path().string();
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/nonexistent-folder/capture.json", "No such file or directory"},
      {folder, "Is a directory"},
      {unread.Path(), "no process is reading the FIFO"},
  };
  for (const auto& [path, reason] : cases) {
    EXPECT_EQ(Run("telemetry begin-capturing " + path), CommandResult::Failed);
    // The reason appears after the path, in the same words CaptureFile::Failure gives.
    EXPECT_EQ(text, "Error: Unable to open file: " + path + ": " + reason);
    EXPECT_TRUE(eventOutput.Calls().empty());
    EXPECT_FALSE(shell.events.StreamRunning());
    EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
    EXPECT_EQ(text, "");
  }
}

TEST_F(TelemetryCommandsTest, AFifoWithAReaderReceivesTheCapture) {
  Fifo fifo;
  fifo.Read();
  // The fake refuses to switch on, so the capture stays open with no events until end-capturing
  // writes its document.
  eventOutput.onResult = -3002;  // no stream: the document has no events
  EXPECT_EQ(Run("telemetry begin-capturing " + fifo.Path()), CommandResult::Failed);
  EXPECT_EQ(text, "Error: The runtime refused to switch on its realtime event output");
  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  Json::Value document(Json::objectValue);
  document["Events"] = Json::Value(Json::arrayValue);
  document["Stats"] = Statistics({});
  EXPECT_EQ(fifo.ReadToEnd(), WrittenWhole(document));
}

TEST_F(TelemetryCommandsTest, RefusedEventOutputFailsAndEndStillWritesADocument) {
  eventOutput.onResult = -3002;
  EXPECT_EQ(Run("telemetry begin-capturing " + file.Path()), CommandResult::Failed);
  EXPECT_EQ(text, "Error: The runtime refused to switch on its realtime event output");
  EXPECT_FALSE(shell.events.StreamRunning());
  // The output was asked to switch on exactly once and was never asked to switch off.
  EXPECT_EQ(eventOutput.Calls(), std::vector<std::string>{"on"});

  EXPECT_EQ(Run("telemetry end-capturing"), CommandResult::Ok);
  const Json::Value stats = Statistics({});
  Json::Value document(Json::objectValue);
  document["Events"] = Json::Value(Json::arrayValue);
  document["Stats"] = stats;
  EXPECT_EQ(ReadFile(file.Path()), WrittenWhole(document));
  // end-capturing prints the same statistics text that goes into the file.
  EXPECT_EQ(text, WrittenWhole(stats));
}

TEST_F(TelemetryCommandsTest, WithoutAnEventOutputNoCaptureStarts) {
  Knobshell::CommandRegistry bare;
  // Without an event output there is nothing to stream from, so begin-capturing fails.
  Knobshell::RegisterTelemetryCommands(bare, shell, nullptr);
  EXPECT_EQ(bare.Execute("telemetry begin-capturing " + file.Path(), text), CommandResult::Failed);
  EXPECT_FALSE(shell.events.StreamRunning());
}

}  // namespace
