#include "sim/service/event_publisher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "sim/service/event_sink.h"
#include "telemetry/event_records.h"
#include "telemetry/event_payloads.h"
#include "tests/support/event_recorder.h"
#include "tests/support/wait_until.h"

namespace Sim {
namespace {

using namespace VLM::Telemetry;
using namespace std::chrono_literals;
using TestSupport::WaitUntil;

TelemetryEvent Numbered(uint64_t n) {
  return Records::ProcessEvent(EventType::FrameSubmitted, n, Platform::MonotonicSeconds());
}

class EventPublisherTest : public ::testing::Test {
 protected:
  void StartPublisher(EventSubscriber::Options options = {}) {
    sut = std::make_unique<EventPublisher>(options);
    ASSERT_TRUE(sut->Start(0));
  }
  std::unique_ptr<EventPublisher> sut;
};

TEST_F(EventPublisherTest, EverySubscriberGetsEveryRecordInOrder) {
  StartPublisher();
  TestSupport::EventRecorder first, second;
  ASSERT_TRUE(first.Connect(sut->Port()));
  ASSERT_TRUE(second.Connect(sut->Port()));
  ASSERT_TRUE(WaitUntil([&] { return sut->SubscriberCount() == 2; }));
  for (uint64_t n = 1; n <= 500; ++n) sut->Publish(Numbered(n));
  for (TestSupport::EventRecorder* recorder : {&first, &second}) {
    ASSERT_TRUE(recorder->WaitFor(EventType::FrameSubmitted, 500).has_value());
    const auto events = recorder->Events();
    ASSERT_EQ(events.size(), 500u);
    for (uint64_t n = 1; n <= 500; ++n) EXPECT_EQ(ProcessIdOf(events[n - 1]), n);
  }
}

// What one reader of the raw stream got: ordinary records and the records lost in between.
struct StreamTally {
  uint64_t ordinary = 0;
  uint64_t lossRecords = 0;
  uint64_t lost = 0;
  uint64_t lastPid = 0;
  bool wellFormed = true;
};

StreamTally Tally(const std::vector<unsigned char>& bytes) {
  StreamTally tally;
  size_t offset = 0;
  while (offset + 16 <= bytes.size()) {
    uint64_t length = 0, count = 0;
    std::memcpy(&length, &bytes[offset], 8);
    std::memcpy(&count, &bytes[offset + 8], 8);
    if (count > 64 || length != 16 + count * sizeof(TelemetryEvent) || offset + length > bytes.size()) {
      tally.wellFormed = false;
      break;
    }
    for (uint64_t i = 0; i < count; ++i) {
      TelemetryEvent record;
      std::memcpy(&record, &bytes[offset + 16 + i * sizeof record], sizeof record);
      if (record.Is(EventType::RuntimeError) && RuntimeErrorEvent(record).ResultCode() == -90011) {
        ++tally.lossRecords;
        tally.lost += std::stoull(std::string(RuntimeErrorEvent(record).Message()).substr(5));
      } else {
        ++tally.ordinary;
        tally.lastPid = ProcessIdOf(record);
      }
    }
    offset += length;
  }
  if (offset != bytes.size()) tally.wellFormed = false;
  return tally;
}

// Reads everything a socket brings until nothing more comes for `quietMs`.
std::vector<unsigned char> ReadUntilQuiet(Platform::TcpSocket& socket, int32_t quietMs) {
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> buffer(1 << 16);
  while (socket.WaitReadable(quietMs) == Platform::PollStatus::kReady) {
    const int64_t n = socket.Receive(buffer.data(), buffer.size());
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
  }
  return bytes;
}

TEST_F(EventPublisherTest, ASubscriberThatDoesNotReadLosesRecordsWithoutHoldingOthersUp) {
  StartPublisher();
  Platform::TcpSocket stalled, healthy;
  for (Platform::TcpSocket* socket : {&stalled, &healthy}) {
    ASSERT_EQ(socket->Open(), Platform::NetError::kNone);
    ASSERT_EQ(socket->Connect(Platform::kIpv4Loopback, sut->Port()), Platform::NetError::kNone);
  }
  // Fixed (no autotuning) but above the loopback segment size, so the window reopens at once when
  // the reader reads at last.
  stalled.SetReceiveBufferSize(1 << 17);
  ASSERT_TRUE(WaitUntil([&] { return sut->SubscriberCount() == 2; }));
  std::vector<unsigned char> healthyBytes;
  std::thread reader([&] { healthyBytes = ReadUntilQuiet(healthy, 2000); });

  // Far more than the stalled reader's socket buffers and queue hold (22 MB); Publish must never
  // wait for it, or this loop would never end.
  const uint64_t total = 200000;
  for (uint64_t n = 1; n <= total; ++n) {
    sut->Publish(Numbered(n));
    if (n % 100 == 0) std::this_thread::sleep_for(1ms);
  }
  reader.join();
  const StreamTally fast = Tally(healthyBytes);
  // The stalled reader, reading at last, finds loss records where its records were dropped.
  const StreamTally slow = Tally(ReadUntilQuiet(stalled, 1000));
  for (const StreamTally* tally : {&fast, &slow}) {
    EXPECT_TRUE(tally->wellFormed);
    EXPECT_EQ(tally->ordinary + tally->lost, total);  // every record arrived or was counted lost
  }
  EXPECT_EQ(fast.lastPid, total);
  EXPECT_GT(slow.lossRecords, 0u);
  EXPECT_GT(slow.lost, fast.lost);
}

TEST_F(EventPublisherTest, TheDropSwitchLosesRecordsOnPurpose) {
  EventSubscriber::Options options;
  options.dropAfter = 3;
  options.dropCount = 2;
  StartPublisher(options);
  TestSupport::EventRecorder recorder;
  ASSERT_TRUE(recorder.Connect(sut->Port()));
  ASSERT_TRUE(WaitUntil([&] { return sut->SubscriberCount() == 1; }));
  for (uint64_t n = 1; n <= 8; ++n) sut->Publish(Numbered(n));
  ASSERT_TRUE(recorder.WaitFor(EventType::FrameSubmitted, 8).has_value());
  recorder.Settle();
  // 1, 2, 3, the loss of 4 and 5 (one record, or two when the first was sent before the second
  // drop), 6, 7, 8.
  std::vector<uint64_t> delivered;
  uint64_t lost = 0;
  for (const TelemetryEvent& e : recorder.Events()) {
    if (e.Is(EventType::RuntimeError)) {
      EXPECT_EQ(delivered.size(), 3u);
      lost += std::stoull(std::string(RuntimeErrorEvent(e).Message()).substr(5));
    } else {
      delivered.push_back(ProcessIdOf(e));
    }
  }
  EXPECT_EQ(delivered, (std::vector<uint64_t>{1, 2, 3, 6, 7, 8}));
  EXPECT_EQ(lost, 2u);
}

TEST_F(EventPublisherTest, ASubscriberThatLeavesIsDropped) {
  StartPublisher();
  {
    TestSupport::EventRecorder recorder;
    ASSERT_TRUE(recorder.Connect(sut->Port()));
    ASSERT_TRUE(WaitUntil([&] { return sut->SubscriberCount() == 1; }));
  }
  EXPECT_TRUE(WaitUntil([&] { return sut->SubscriberCount() == 0; }));
  sut->Publish(Numbered(1));  // nobody left: nothing to do, nothing to fail
}

TEST_F(EventPublisherTest, StopDisconnectsSubscribersAndFreesThePort) {
  StartPublisher();
  const uint16_t port = sut->Port();
  TestSupport::EventRecorder recorder;
  ASSERT_TRUE(recorder.Connect(port));
  ASSERT_TRUE(WaitUntil([&] { return sut->SubscriberCount() == 1; }));
  sut->Stop();
  EventPublisher again{EventSubscriber::Options{}};
  EXPECT_TRUE(again.Start(port));
}

}  // namespace
}  // namespace Sim
