/*
 * Checks that SubscriberQueue hands records out in push order. Records lost to overflow or dropped
 * on purpose are replaced by one RuntimeError loss record at their place. That record carries the
 * time of the first record it stands for and a "Lost N events" message. A new run of losses after
 * a Take gets a loss record of its own. The helpers build frame events numbered by their pid, take
 * everything queued, and recognise a loss record.
 */
#include "sim/service/subscriber_queue.h"

#include <gtest/gtest.h>

#include "sim/service/event_sink.h"
#include "telemetry/event_records.h"
#include "telemetry/event_payloads.h"

namespace Sim {
namespace {

using namespace VLM::Telemetry;

TelemetryEvent Frame(uint64_t pid, double time) { return Records::ProcessEvent(EventType::FrameSubmitted, pid, time); }

std::vector<TelemetryEvent> TakeAll(SubscriberQueue& queue) {
  // Sized to Capacity, the most a single Take can return, and then shrunk to the number actually
  // taken.
  std::vector<TelemetryEvent> out(queue.Capacity());
  out.resize(queue.Take(out.data(), out.size()));
  return out;
}

bool IsLossRecord(const TelemetryEvent& e, const std::string& text) {
  if (!e.Is(EventType::RuntimeError)) return false;
  const RuntimeErrorEvent view(e);
  // A loss record uses the events-lost result code, is marked to skip reporting, and must carry
  // exactly the expected text.
  return view.ResultCode() == Records::kEventsLostCode && view.SkipReport() && view.Message() == text;
}

TEST(SubscriberQueueTest, HandsRecordsOutInOrder) {
  SubscriberQueue queue(8);
  for (uint64_t i = 1; i <= 5; ++i) queue.Push(Frame(i, static_cast<double>(i)));
  TelemetryEvent out[3];
  ASSERT_EQ(queue.Take(out, 3), 3u);
  EXPECT_EQ(ProcessIdOf(out[0]), 1u);
  EXPECT_EQ(ProcessIdOf(out[2]), 3u);
  const auto rest = TakeAll(queue);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(ProcessIdOf(rest[1]), 5u);
  EXPECT_EQ(queue.Size(), 0u);
}

TEST(SubscriberQueueTest, OverflowReplacesDroppedRecordsByOneLossRecordAtTheirPlace) {
  SubscriberQueue queue(4);
  for (uint64_t i = 1; i <= 6; ++i) queue.Push(Frame(i, static_cast<double>(i)));
  // Three ordinary records fit; the fourth slot holds the loss record for records 4, 5 and 6.
  const auto out = TakeAll(queue);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(ProcessIdOf(out[2]), 3u);
  EXPECT_TRUE(IsLossRecord(out[3], "Lost 3 events"));
  EXPECT_EQ(out[3].time, 4.0);  // the time of the first record it stands for
  // DroppedTotal counts the replaced records, here 4, 5 and 6, not the loss records.
  EXPECT_EQ(queue.DroppedTotal(), 3u);
}

TEST(SubscriberQueueTest, RecordsAfterRoomReturnsFollowTheLossRecord) {
  SubscriberQueue queue(4);
  // With capacity 4, record 4 is already lost, because the last free slot goes to a loss record;
  // so at most three ordinary records fit at once.
  for (uint64_t i = 1; i <= 4; ++i) queue.Push(Frame(i, static_cast<double>(i)));
  TelemetryEvent out[2];
  ASSERT_EQ(queue.Take(out, 2), 2u);
  // Once Take has freed room, record 10 queues behind the loss record instead of being merged into
  // it.
  queue.Push(Frame(10, 10.0));
  const auto rest = TakeAll(queue);
  ASSERT_EQ(rest.size(), 3u);
  EXPECT_EQ(ProcessIdOf(rest[0]), 3u);
  EXPECT_TRUE(IsLossRecord(rest[1], "Lost 1 events"));
  EXPECT_EQ(ProcessIdOf(rest[2]), 10u);
}

TEST(SubscriberQueueTest, ASecondOverflowGetsALossRecordOfItsOwn) {
  SubscriberQueue queue(3);
  for (uint64_t i = 1; i <= 4; ++i) queue.Push(Frame(i, static_cast<double>(i)));  // 1, 2, loss(3, 4)
  ASSERT_EQ(TakeAll(queue).size(), 3u);
  for (uint64_t i = 5; i <= 8; ++i) queue.Push(Frame(i, static_cast<double>(i)));  // 5, 6, loss(7, 8)
  const auto out = TakeAll(queue);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(ProcessIdOf(out[1]), 6u);
  EXPECT_TRUE(IsLossRecord(out[2], "Lost 2 events"));
  // The second loss record takes record 7's time, the first record of the new run of losses.
  EXPECT_EQ(out[2].time, 7.0);
}

TEST(SubscriberQueueTest, DropOnPurposeLeavesALossRecordEvenWithRoom) {
  SubscriberQueue queue(16);
  queue.Push(Frame(1, 1));
  // Two drops in a row share one loss record, and the next push lands after it even though the
  // queue has room.
  queue.Drop(Frame(2, 2));
  queue.Drop(Frame(3, 3));
  queue.Push(Frame(4, 4));
  const auto out = TakeAll(queue);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(IsLossRecord(out[1], "Lost 2 events"));
  EXPECT_EQ(ProcessIdOf(out[2]), 4u);
}

TEST(SubscriberQueueTest, ATinyCapacityStillReportsLoss) {
  // A requested capacity of 0 becomes 2, enough for one record and one loss record, so of the two
  // pushes record 1 is kept and record 2 is reported lost.
  SubscriberQueue queue(0);
  EXPECT_EQ(queue.Capacity(), 2u);
  queue.Push(Frame(1, 1));
  queue.Push(Frame(2, 2));
  const auto out = TakeAll(queue);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(IsLossRecord(out[1], "Lost 1 events"));
}

}  // namespace
}  // namespace Sim
