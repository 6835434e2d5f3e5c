/*
 * Drives EventRing directly, with each test choosing the clock: Push takes a record and its
 * arrival time, and Dispatch at a given time puts held records in time order and hands over, in
 * batches to a callback, only those older than kOrderingWindow before it. Tests cover restamping
 * of unstamped, NaN and far-future times, reordering inside the window and counting outside it,
 * overflow that discards the oldest record and reports the loss once, attachment lifetimes, the
 * consumer wake-up, early release under a flood, and a producer and a consumer thread at once.
 * Errors land in the StreamErrorList the ring was built with; outside client mode the out-of-order
 * count goes there too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "telemetry/event_ring.h"
#include "tests/telemetry/ring_test_support.h"

namespace VLM::Telemetry {
namespace {

using Testing::AttachedRecord;
using Testing::CollectBatch;
using Testing::Delivery;
using Testing::DispatchAt;
using Testing::MakeRecord;
using Testing::SequenceOf;

class EventRingTest : public testing::Test {
 protected:
  // Every record arrives at the same `now`, with sequence numbers counting up from firstSequence
  // in push order.
  void PushAll(const std::vector<double>& times, double now, uint64_t firstSequence = 0) {
    for (size_t i = 0; i < times.size(); ++i) {
      ring.Push(MakeRecord(times[i], firstSequence + i), now);
    }
  }

  std::vector<StreamError> Errors() const { return errors.Snapshot(); }

  // Declared before `ring`, so the list exists when the ring's constructor is given it and
  // outlives the ring at destruction.
  StreamErrorList errors;
  EventRing ring{errors};
};

// Both 0.0 and -0.0 count as no stamp, so the two records take 500.0 and 500.25.
TEST_F(EventRingTest, UnstampedRecordTakesItsArrivalTime) {
  ring.Push(MakeRecord(0.0, 1), 500.0);
  ring.Push(MakeRecord(-0.0, 2), 500.25);
  EXPECT_TRUE(DispatchAt(ring, 500.1).records.empty());  // 500.0 is not yet 0.15 s old
  const Delivery d = DispatchAt(ring, 501.0);
  EXPECT_EQ(d.Times(), (std::vector<double>{500.0, 500.25}));
}

TEST_F(EventRingTest, RecordTimeThatIsNotANumberTakesItsArrivalTime) {
  ring.Push(MakeRecord(std::numeric_limits<double>::quiet_NaN(), 1), 20.0);
  ring.Push(MakeRecord(20.01, 2), 20.01);
  const Delivery d = DispatchAt(ring, 21.0);
  // A NaN is never "older than the window": kept, it would hold every later record back.
  EXPECT_EQ(d.Sequences(), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(d.Times(), (std::vector<double>{20.0, 20.01}));
}

TEST_F(EventRingTest, FutureRecordTakesItsPredecessorsTime) {
  // Record 1 claims a time 1000 s past its arrival at 10.05, so it takes record 0's 10.0 while
  // record 2 keeps 10.02; at 10.05 the cutoff is 9.9, so nothing goes yet.
  PushAll({10.0, 10.0 + 1000.0, 10.02}, 10.05);
  EXPECT_TRUE(DispatchAt(ring, 10.05).records.empty());
  const Delivery d = DispatchAt(ring, 10.5);
  EXPECT_EQ(d.Sequences(), (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(d.Times(), (std::vector<double>{10.0, 10.0, 10.02}));
}

TEST_F(EventRingTest, RecordUpToTheWindowAheadKeepsItsTime) {
  // The third record sits exactly kOrderingWindow ahead of its arrival and keeps its time, so only
  // a lead above the window is restamped.
  PushAll({10.0, 10.149, 10.0 + kOrderingWindow}, 10.0);
  EXPECT_TRUE(DispatchAt(ring, 10.0).records.empty());  // sorted at 10.0: none is more than 0.15 ahead
  const Delivery d = DispatchAt(ring, 11.0);
  EXPECT_EQ(d.Times(), (std::vector<double>{10.0, 10.149, 10.0 + kOrderingWindow}));
}

TEST_F(EventRingTest, FirstRecordEverInTheFutureTakesTheSortTime) {
  // Restamped to the sort time 30.0, it goes out at 30.2, once the cutoff 30.05 is past it.
  ring.Push(MakeRecord(9999.0, 1), 30.0);
  EXPECT_TRUE(DispatchAt(ring, 30.0).records.empty());
  const Delivery d = DispatchAt(ring, 30.2);
  // It has no predecessor; the empty slot before it must not lend it a time of 0.
  EXPECT_EQ(d.Times(), (std::vector<double>{30.0}));
}

TEST_F(EventRingTest, LateRecordInsideTheWindowIsMovedIntoOrder) {
  PushAll({10.0, 10.3, 10.4, 10.5, 10.35}, 10.5);
  const Delivery first = DispatchAt(ring, 10.5);  // cutoff 10.35: 10.35 may still be reordered
  EXPECT_EQ(first.Sequences(), (std::vector<uint64_t>{0, 1}));
  // In time order the held records run 10.35, 10.4, 10.5, so record 4 comes before 2 and 3; it
  // moved within the window, so nothing counts as out of order.
  const Delivery rest = DispatchAt(ring, 11.0);
  EXPECT_EQ(rest.Sequences(), (std::vector<uint64_t>{4, 2, 3}));
  EXPECT_EQ(ring.Counters().outOfOrder, 0u);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(EventRingTest, LateRecordOutsideTheWindowIsCountedAndLeftInPlace) {
  // Client mode keeps the out-of-order count in Counters without writing an error.
  ring.SetClientMode(true);
  PushAll({10.0, 10.2, 10.05}, 10.3);
  const Delivery first = DispatchAt(ring, 10.3);  // cutoff 10.15: 10.05 is too late to move
  EXPECT_EQ(first.Sequences(), (std::vector<uint64_t>{0}));  // stops at 10.2, not yet old
  EXPECT_EQ(ring.Counters().outOfOrder, 1u);
  // Left in place, 10.05 follows 10.2 in arrival order once both are old.
  const Delivery rest = DispatchAt(ring, 11.0);
  EXPECT_EQ(rest.Sequences(), (std::vector<uint64_t>{1, 2}));
}

class OutOfOrderReportTest : public EventRingTest, public testing::WithParamInterface<bool> {};

TEST_P(OutOfOrderReportTest, CountIsReportedOnlyOutsideClientMode) {
  const bool clientMode = GetParam();
  ring.SetClientMode(clientMode);
  // Each of 10.05, 10.06 and 10.07 follows a later record and is outside the window.
  PushAll({10.0, 10.2, 10.05, 10.21, 10.06, 10.22, 10.07}, 10.3);
  DispatchAt(ring, 10.3);
  const auto entries = Errors();
  // Client mode keeps the count; otherwise the three come out as one error marked delivered, and
  // the counter is back at 0 after the report.
  if (clientMode) {
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ring.Counters().outOfOrder, 3u);
  } else {
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].code, kErrorEventsOutOfOrder);
    EXPECT_EQ(entries[0].text, "3 events out-of-order");
    EXPECT_TRUE(entries[0].delivered);
    EXPECT_EQ(ring.Counters().outOfOrder, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(ClientMode, OutOfOrderReportTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           // Instance names end in On or Off after the client mode.
                           return info.param ? std::string("On") : std::string("Off");
                         });

TEST_F(EventRingTest, RecordsAgedPastTheWindowAreDeliveredWithoutNewArrivals) {
  // At 10.1 the cutoff is 9.95, at 10.2 it is 10.05 and at 10.3 it is 10.15, so each dispatch
  // frees one record with no push in between.
  PushAll({10.0, 10.1}, 10.1);
  EXPECT_TRUE(DispatchAt(ring, 10.1).records.empty());
  EXPECT_EQ(DispatchAt(ring, 10.2).Sequences(), (std::vector<uint64_t>{0}));
  EXPECT_EQ(DispatchAt(ring, 10.3).Sequences(), (std::vector<uint64_t>{1}));
  EXPECT_TRUE(DispatchAt(ring, 20.0).records.empty());
}

TEST_F(EventRingTest, DispatchStopsAtTheFirstRecordNotOldEnough) {
  PushAll({10.0, 10.1, 10.2, 10.25}, 10.3);
  const Delivery d = DispatchAt(ring, 10.3);  // cutoff 10.15
  EXPECT_EQ(d.Sequences(), (std::vector<uint64_t>{0, 1}));
  // The two left behind, 10.2 and 10.25, stay held for a later dispatch.
  EXPECT_EQ(ring.Counters().held, 2u);
}

TEST_F(EventRingTest, FullRingKeepsTheNewestRecordsAndReportsOneLost) {
  for (uint64_t i = 0; i < kRingCapacity; ++i) {
    // Every time lies far before the arrival at 100.0, so all are old enough as soon as they are
    // sorted.
    ring.Push(MakeRecord(1.0 + 1e-4 * static_cast<double>(i), i), 100.0);
  }
  // The ring holds at most kRingCapacity - 1 records, so the last push discards the oldest,
  // sequence 0.
  EXPECT_EQ(ring.Counters().held, kRingCapacity - 1);
  EXPECT_EQ(ring.Counters().dropped, 1u);

  const Delivery d = DispatchAt(ring, 100.0);
  ASSERT_EQ(d.records.size(), kRingCapacity - 1);
  EXPECT_EQ(SequenceOf(d.records.front()), 1u);
  EXPECT_EQ(SequenceOf(d.records.back()), kRingCapacity - 1);
  // Batches of 64; 2,199 records make 34 full ones and one of 23, within the 35 allowed.
  ASSERT_EQ(d.batchSizes.size(), 35u);
  for (size_t b = 0; b < 34; ++b) EXPECT_EQ(d.batchSizes[b], 64) << b;
  EXPECT_EQ(d.batchSizes.back(), 23);

  auto entries = Errors();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].code, kErrorEventsLost);
  EXPECT_EQ(entries[0].text, "Lost 1 events");
  EXPECT_TRUE(entries[0].delivered);

  // Nothing new was lost, so a second dispatch adds no entry: the lost count starts over after
  // each report.
  DispatchAt(ring, 200.0);
  EXPECT_EQ(Errors().size(), 1u);  // reported once
}

TEST_F(EventRingTest, LostCountAddsUpOverflowsSinceTheLastDispatch) {
  for (uint64_t i = 0; i < kRingCapacity + 9; ++i) {
    ring.Push(MakeRecord(1.0 + 1e-4 * static_cast<double>(i), i), 100.0);
  }
  const Delivery d = DispatchAt(ring, 100.0);
  EXPECT_EQ(SequenceOf(d.records.front()), 10u);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0].text, "Lost 10 events");
  // Unlike outOfOrder outside client mode, dropped still reads 10 after the report: Counters keep
  // the total.
  EXPECT_EQ(ring.Counters().dropped, 10u);
}

TEST_F(EventRingTest, SortAfterAnOverflowStaysWithinTheHeldRecords) {
  // Client mode off, so the out-of-order count becomes an error entry as well.
  ring.SetClientMode(false);
  ring.Push(MakeRecord(50.0, 0), 50.0);
  ASSERT_EQ(DispatchAt(ring, 60.0).records.size(), 1u);

  // Fill the ring: the oldest held record is the latest in time; the next two arrived late.
  std::vector<double> times = {100.5, 100.2, 100.15};
  while (times.size() < kRingCapacity - 1) times.push_back(100.3 + 1e-5 * static_cast<double>(times.size()));
  PushAll(times, 100.0, 1);
  ring.Push(MakeRecord(101.0, kRingCapacity), 100.0);  // overflow: record 1 (100.5) is discarded

  // The record now at the read index follows a discarded, later one: it cannot move, so it counts
  // as out of order. The next one moves back to the read index and no further.
  EXPECT_TRUE(DispatchAt(ring, 100.2).records.empty());  // cutoff 100.05; 100.15 not yet old
  const Delivery d = DispatchAt(ring, 200.0);
  ASSERT_EQ(d.records.size(), kRingCapacity - 1);
  // Record 3 at 100.15 moved ahead of record 2 at 100.2; record 4 onward, from 100.3 up, follow in
  // order.
  EXPECT_EQ(SequenceOf(d.records[0]), 3u);
  EXPECT_EQ(SequenceOf(d.records[1]), 2u);
  EXPECT_EQ(SequenceOf(d.records[2]), 4u);
  EXPECT_EQ(SequenceOf(d.records.back()), kRingCapacity);

  const auto entries = Errors();
  ASSERT_EQ(entries.size(), 2u);
  // The out-of-order entry is written before the loss entry.
  EXPECT_EQ(entries[0].text, "1 events out-of-order");
  EXPECT_EQ(entries[1].text, "Lost 1 events");
}

TEST_F(EventRingTest, AttachmentLivesThroughItsDeliveryAndIsDestroyedAfter) {
  // The counter rises for each live attachment and falls as each is destroyed, as the checks below
  // read it.
  std::atomic<int> alive{0};
  ring.Push(AttachedRecord(1.0, 1, alive), 10.0);
  ring.Push(AttachedRecord(1.0, 2, alive), 10.0);
  ASSERT_EQ(alive.load(), 2);
  struct Seen {
    std::atomic<int>* alive;
    int aliveDuringCallback = -1;
    bool attachmentsVisible = false;
  } seen{&alive};
  ring.Dispatch(
      10.0,
      [](void* context, const TelemetryEvent* const* events, int32_t count) {
        auto* s = static_cast<Seen*>(context);
        s->aliveDuringCallback = s->alive->load();
        s->attachmentsVisible = count == 2 && AttachmentOf(*events[0]) != nullptr &&
                                AttachmentOf(*events[1]) != nullptr;
      },
      &seen);
  // Both attachments are still alive and reachable inside the callback, and gone once Dispatch
  // returns.
  EXPECT_EQ(seen.aliveDuringCallback, 2);
  EXPECT_TRUE(seen.attachmentsVisible);
  EXPECT_EQ(alive.load(), 0);
}

TEST_F(EventRingTest, OverflowDestroysTheAttachmentOfTheDiscardedRecord) {
  std::atomic<int> alive{0};
  ring.Push(AttachedRecord(1.0, 0, alive), 10.0);
  // With record 0 this makes kRingCapacity - 1 records, a full ring; the next push discards record
  // 0 and its attachment.
  for (uint64_t i = 1; i < kRingCapacity - 1; ++i) ring.Push(MakeRecord(1.0, i), 10.0);
  EXPECT_EQ(alive.load(), 1);
  ring.Push(MakeRecord(1.0, kRingCapacity), 10.0);
  EXPECT_EQ(alive.load(), 0);
  EXPECT_EQ(ring.Counters().dropped, 1u);
}

TEST(EventRingLifetimeTest, DestructionDestroysAttachmentsOfEveryHeldRecord) {
  std::atomic<int> alive{0};
  {
    StreamErrorList errors;
    EventRing ring(errors);
    ring.Push(AttachedRecord(1.0, 0, alive), 10.0);   // delivered below
    ring.Push(AttachedRecord(10.1, 1, alive), 10.1);  // sorted, not yet old enough
    DispatchAt(ring, 10.2);
    // Record 0 was delivered and its attachment destroyed; record 1 at 10.1 is not older than the
    // cutoff 10.05 and stays held.
    ASSERT_EQ(alive.load(), 1);
    ring.Push(AttachedRecord(10.2, 2, alive), 10.2);  // received, never sorted
    ring.Push(AttachedRecord(10.3, 3, alive), 10.3);
    EXPECT_EQ(alive.load(), 3);
  }
  // The destructor destroyed the attachment of the sorted-but-held record and those of both
  // never-sorted ones.
  EXPECT_EQ(alive.load(), 0);
}

TEST_F(EventRingTest, ConsumerIsWokenByEveryTwentiethReleasedRecord) {
  // Times of 1.0 at arrival 10.0 are past the cutoff at once, so each push releases its record;
  // nineteen are one short of kReadyThreshold.
  for (uint64_t i = 0; i < kReadyThreshold - 1; ++i) ring.Push(MakeRecord(1.0, i), 10.0);
  EXPECT_FALSE(ring.WaitForEvents(std::chrono::milliseconds(0)));
  ring.Push(MakeRecord(1.0, 19), 10.0);
  EXPECT_TRUE(ring.WaitForEvents(std::chrono::milliseconds(0)));
  EXPECT_FALSE(ring.WaitForEvents(std::chrono::milliseconds(0)));  // taken by the last wait
}

TEST_F(EventRingTest, RecordsWithinTheWindowAreNotReleasedUntilLaterArrivalsAgeThem) {
  // Twenty records are enough in number, but none is older than the cutoff 9.85, so none is
  // released and the wait stays false.
  for (uint64_t i = 0; i < kReadyThreshold; ++i) ring.Push(MakeRecord(10.0, i), 10.0);
  EXPECT_FALSE(ring.WaitForEvents(std::chrono::milliseconds(0)));
  ring.Push(MakeRecord(10.2, 20), 10.2);  // now 10.2: the twenty at 10.0 are older than 10.05
  EXPECT_TRUE(ring.WaitForEvents(std::chrono::milliseconds(0)));
}

TEST_F(EventRingTest, WaitWithoutReadyRecordsReturnsFalseAfterTheWait) {
  const auto start = std::chrono::steady_clock::now();
  // With nothing ready the wait runs its full 100 ms before returning false.
  EXPECT_FALSE(ring.WaitForEvents(std::chrono::milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(EventRingTest, WaitingConsumerWakesWhenRecordsBecomeReady) {
  std::thread producer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The producer pushes kReadyThreshold ready records after 50 ms, well inside the 60 s wait.
    for (uint64_t i = 0; i < kReadyThreshold; ++i) ring.Push(MakeRecord(1.0, i), 10.0);
  });
  const auto start = std::chrono::steady_clock::now();
  const bool woken = ring.WaitForEvents(std::chrono::seconds(60));
  const auto waited = std::chrono::steady_clock::now() - start;
  producer.join();
  EXPECT_TRUE(woken);
  EXPECT_LT(waited, std::chrono::seconds(30));  // woken by the records, not by the deadline
}

// A steady flood stamped with live times (each record's time is its arrival), consumed every
// `periodMs`. Above kPressureMark records per window the ring must release early rather than
// overflow with records too young to deliver: delivery keeps pace with the consumer, in order,
// and whatever is lost is counted.
struct FloodCase {
  const char* name;
  int recordsPerSecond;
  int periodMs;  // how often the consumer dispatches
  // True when the consumer is fast enough that no record may be lost.
  bool consumerKeepsUp;
};

class FloodTest : public testing::TestWithParam<FloodCase> {};

TEST_P(FloodTest, DeliveryLevelsOffAtWhatTheConsumerTakesAndEveryLossIsCounted) {
  const FloodCase& c = GetParam();
  StreamErrorList errors;
  EventRing ring(errors);
  ring.SetClientMode(true);
  struct Seen {
    uint64_t delivered = 0;
    int64_t last = -1;
    bool ordered = true;
  } seen;
  // A sequence not above the last one seen clears `ordered` for the rest of the run.
  const auto consume = [](void* context, const TelemetryEvent* const* events, int32_t count) {
    auto* s = static_cast<Seen*>(context);
    for (int32_t i = 0; i < count; ++i) {
      const auto sequence = static_cast<int64_t>(SequenceOf(*events[i]));
      s->ordered = s->ordered && sequence > s->last;
      s->last = sequence;
    }
    s->delivered += static_cast<uint64_t>(count);
  };

  constexpr int kSeconds = 2;
  const uint64_t sent = static_cast<uint64_t>(c.recordsPerSecond) * kSeconds;
  const double start = 1000.0;
  uint64_t sequence = 0;
  std::vector<TelemetryEvent> packet;
  for (int ms = 1; ms <= kSeconds * 1000; ++ms) {
    // This millisecond's records, in packets of up to 64, as the service sends them.
    const uint64_t due = static_cast<uint64_t>(c.recordsPerSecond) * static_cast<uint64_t>(ms) / 1000;
    while (sequence < due) {
      packet.clear();
      for (int k = 0; k < 64 && sequence < due; ++k, ++sequence) {
        packet.push_back(MakeRecord(start + static_cast<double>(sequence) / c.recordsPerSecond, sequence));
      }
      // The packet arrives at the time of its last record, so no record's time is later than its
      // arrival, as with live stamps.
      const double now = start + static_cast<double>(sequence - 1) / c.recordsPerSecond;
      ring.PushWireRecords(reinterpret_cast<const unsigned char*>(packet.data()), packet.size(), now);
    }
    // The consumer runs on the same simulated clock, every periodMs milliseconds.
    if (ms % c.periodMs == 0) ring.Dispatch(start + ms / 1000.0, consume, &seen);
  }
  ASSERT_EQ(sequence, sent);
  ring.Dispatch(start + kSeconds + 1.0, consume, &seen);  // the flood is over: the rest ages out

  const RingCounters counters = ring.Counters();
  testing::Test::RecordProperty("delivered", std::to_string(seen.delivered));
  testing::Test::RecordProperty("lost", std::to_string(counters.dropped));
  EXPECT_TRUE(seen.ordered);
  EXPECT_EQ(counters.held, 0u);
  EXPECT_EQ(seen.delivered + counters.dropped, sent) << "every record is delivered or counted lost";
  if (c.consumerKeepsUp) {
    EXPECT_EQ(counters.dropped, 0u);
  } else {
    // A full ring at each dispatch hands over at least the records released early.
    const uint64_t dispatches = static_cast<uint64_t>(kSeconds) * 1000 / static_cast<uint64_t>(c.periodMs);
    EXPECT_GE(seen.delivered, dispatches * kPressureMark);
    EXPECT_GT(counters.dropped, 0u);
  }
  // Records per window above kPressureMark must make the ring release early; at or below it, none
  // may go early.
  if (c.recordsPerSecond * kOrderingWindow > kPressureMark) {
    EXPECT_GT(counters.released, 0u) << "the window shortened under the flood";
  } else {
    EXPECT_EQ(counters.released, 0u) << "no pressure, no early release";
  }
}

// Only the 50,000-a-second case with a 100 ms consumer is expected to lose records; every other
// case must deliver them all.
INSTANTIATE_TEST_SUITE_P(Rates, FloodTest,
                         testing::Values(FloodCase{"Calm5000PerSecond", 5000, 5, true},
                                         FloodCase{"Flood10000PerSecond", 10000, 5, true},
                                         FloodCase{"Flood20000PerSecond", 20000, 5, true},
                                         FloodCase{"Flood50000PerSecond", 50000, 5, true},
                                         FloodCase{"Flood50000PerSecondSlowConsumer", 50000, 100, false},
                                         FloodCase{"Flood1000000PerSecond", 1000000, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The receive thread pushes while the consumer dispatches: every record is delivered at most once,
// in order, a batch is never overwritten while its callback runs, and every attachment dies once.
TEST(EventRingConcurrencyTest, ConcurrentPushAndDispatchLoseNothingUncounted) {
  constexpr uint64_t kRecords = 60000;
  std::atomic<int> alive{0};
  StreamErrorList errors;
  auto ring = std::make_unique<EventRing>(errors);
  ring->SetClientMode(true);
  std::atomic<bool> producing{true};

  std::thread producer([&] {
    std::vector<TelemetryEvent> packet;
    for (uint64_t i = 0; i < kRecords;) {
      // The clock moves one microsecond per record and every time is a second behind it, so each
      // record is old enough as soon as it is sorted.
      const double now = 1000.0 + 1e-6 * static_cast<double>(i);
      // One group of 64 in ten goes one record at a time with attachments: records 192 to 255, 832
      // to 895, and so on.
      if ((i / 64) % 10 == 3) {
        ring->Push(AttachedRecord(now - 1.0, i, alive), now);  // one by one, with attachments
        ++i;
        continue;
      }
      packet.clear();
      for (int k = 0; k < 64 && i < kRecords; ++k, ++i) packet.push_back(MakeRecord(now - 1.0, i));
      ring->PushWireRecords(reinterpret_cast<const unsigned char*>(packet.data()), packet.size(), now);
      std::this_thread::yield();  // give the consumer a chance, so both delivery and overflow happen
    }
    producing.store(false);
  });

  struct Check {
    uint64_t delivered = 0;
    int64_t last = -1;
    bool ordered = true;
    bool stable = true;
    bool sized = true;
    uint64_t batches = 0;
  } check;
  auto consume = [](void* context, const TelemetryEvent* const* events, int32_t count) {
    auto* c = static_cast<Check*>(context);
    // Every batch must hold between 1 and kMaxBatch records.
    c->sized = c->sized && count >= 1 && count <= kMaxBatch;
    std::vector<uint64_t> before;
    for (int32_t i = 0; i < count; ++i) {
      const auto s = static_cast<int64_t>(SequenceOf(*events[i]));
      c->ordered = c->ordered && s > c->last;
      c->last = s;
      before.push_back(static_cast<uint64_t>(s));
    }
    // Every 64th batch sleeps while the producer keeps pushing, then checks its records are
    // unchanged, so the ring must not reuse slots handed to a running callback.
    if (++c->batches % 64 == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the producer fill the ring
      for (int32_t i = 0; i < count; ++i) c->stable = c->stable && SequenceOf(*events[i]) == before[i];
    }
    c->delivered += static_cast<uint64_t>(count);
  };
  // Runs until the producer is done and nothing is held; dispatching at 1e9 makes every held
  // record old enough.
  while (producing.load() || ring->Counters().held > 0) {
    ring->WaitForEvents(std::chrono::milliseconds(1));
    ring->Dispatch(1e9, consume, &check);
  }
  producer.join();
  // After the join nothing more arrives, so this last dispatch hands over anything still held.
  ring->Dispatch(1e9, consume, &check);

  const RingCounters counters = ring->Counters();
  testing::Test::RecordProperty("dropped", std::to_string(counters.dropped));
  EXPECT_TRUE(check.ordered);
  EXPECT_TRUE(check.stable);
  EXPECT_TRUE(check.sized);
  EXPECT_EQ(counters.pushed, kRecords);
  EXPECT_EQ(check.delivered + counters.dropped, kRecords);
  // Destroying the ring before the check covers attachments still held as well as those delivered
  // or dropped.
  ring.reset();
  EXPECT_EQ(alive.load(), 0);
}

}  // namespace
}  // namespace VLM::Telemetry
