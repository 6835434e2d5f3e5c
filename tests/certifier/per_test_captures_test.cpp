// Each test's capture (--capture_dir): the event thread's batches reach the file whole while the
// writer thread works, and a batch that finds the buffer full is counted as lost, not kept.

#include "certifier/ci/per_test_captures.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/event_records.h"
#include "tests/support/temp_dir.h"

namespace {

using VLM::Telemetry::TelemetryEvent;

Json::Value ReadDocument(const std::string& path) {
  std::ifstream file(path);
  Json::Value document;
  Json::CharReaderBuilder builder;
  std::string problem;
  EXPECT_TRUE(Json::parseFromStream(builder, file, &document, &problem)) << path << ": " << problem;
  return document;
}

std::vector<TelemetryEvent> VSyncs(size_t count, uint32_t firstFrame) {
  std::vector<TelemetryEvent> records;
  for (size_t i = 0; i < count; ++i) {
    const double time = 1.0 + static_cast<double>(firstFrame + i) / 90.0;
    records.push_back(VLM::Telemetry::Records::VSync(time, firstFrame + static_cast<uint32_t>(i), time, time));
  }
  return records;
}

void Feed(const std::vector<TelemetryEvent>& records, size_t batch) {
  for (size_t first = 0; first < records.size(); first += batch) {
    std::vector<const TelemetryEvent*> pointers;
    for (size_t i = first; i < std::min(records.size(), first + batch); ++i) pointers.push_back(&records[i]);
    TrcValidator::FeedTestCapture(pointers.data(), static_cast<int32_t>(pointers.size()));
  }
}

// One process-wide set of captures, so one case goes through its life.
TEST(TestCapturesTest, EveryFedEventReachesItsTestsFileAndAnOverfullBatchCountsAsLost) {
  // Before the captures start, nothing is kept and no file is made.
  TrcValidator::NameNextTestCapture("Early");
  EXPECT_EQ(TrcValidator::BeginTestCapture(), "");
  Feed(VSyncs(10, 0), 10);
  TrcValidator::EndTestCapture();

  TestSupport::TempDir work;
  std::string problem;
  ASSERT_TRUE(TrcValidator::StartTestCaptures(work.Path() + "/made/here", problem)) << problem;

  // Fed from another thread, as the event thread does, while the writer writes.
  TrcValidator::NameNextTestCapture("TestOne");
  const std::string first = TrcValidator::BeginTestCapture();
  EXPECT_EQ(first, work.Path() + "/made/here/TestOne.json");
  const std::vector<TelemetryEvent> records = VSyncs(5000, 100);
  std::thread events([&records] { Feed(records, 7); });
  events.join();
  TrcValidator::EndTestCapture();
  const Json::Value one = ReadDocument(first);
  ASSERT_EQ(one["Events"].size(), records.size());
  for (Json::ArrayIndex i = 0; i < one["Events"].size(); ++i) {
    ASSERT_EQ(one["Events"][i]["FrameIndex"].asUInt(), 100 + i) << "in the order they were fed";
  }
  EXPECT_FALSE(one["Stats"].isMember("EventsLost"));

  // One batch larger than the buffer: what does not fit is left out and counted.
  TrcValidator::NameNextTestCapture("TestTwo");
  const std::string second = TrcValidator::BeginTestCapture();
  const size_t over = 1000;
  Feed(VSyncs(TrcValidator::kMostPendingRecords + over, 0), TrcValidator::kMostPendingRecords + over);
  TrcValidator::EndTestCapture();
  const Json::Value two = ReadDocument(second);
  EXPECT_EQ(two["Events"].size(), TrcValidator::kMostPendingRecords);
  EXPECT_EQ(two["Stats"]["EventsLost"].asUInt64(), over);

  // Events between tests belong to no capture.
  Feed(VSyncs(10, 0), 10);
  TrcValidator::FinishTestCaptureEarly();
  EXPECT_EQ(ReadDocument(second)["Events"].size(), TrcValidator::kMostPendingRecords);
}

}  // namespace
