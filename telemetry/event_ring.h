#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "telemetry/ready_signal.h"
#include "telemetry/spinning_mutex.h"
#include "telemetry/stream_constants.h"
#include "telemetry/stream_error_list.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// Receives one batch: `count` (1 .. kMaxBatch) pointers to records in stream order. The records
// live in the ring and are valid only during the call; copy what you keep. Runs on the thread that
// called Dispatch and must not call back into the ring or its client.
using BatchCallback = void (*)(void* context, const TelemetryEvent* const* events, int32_t count);

struct RingCounters {
  uint64_t pushed = 0;      // records received
  uint64_t dropped = 0;     // records discarded because the ring was full (lost)
  uint64_t released = 0;    // records released before their window was over, under pressure
  uint64_t sorted = 0;      // records examined by the sort step
  uint32_t outOfOrder = 0;  // records too late to be put in order, not yet reported
  uint32_t held = 0;        // records received and not yet delivered
};

// The bounded ring between the receive thread and the consumer. It holds up to kRingCapacity - 1
// records, keeps each until it is kOrderingWindow seconds old so that late arrivals can be put back
// in time order, and hands the aged ones to the consumer in batches. When more than kPressureMark
// records wait for their window, the oldest are released early (the window shortens; whatever
// arrives later than it is counted out of order), so a flood is delivered as fast as the consumer
// takes it; only records the consumer leaves in a full ring are lost, and every one is counted.
//
// Indices, in ring order: read (oldest undelivered) <= sort (first not yet put in order) <= write
// (next slot to fill); release (first not yet released) paces the consumer's wake-ups and measures
// the pressure.
//
// Threads: Push* on the receive thread; WaitForEvents, Dispatch and destruction on the consumer
// thread; SetClientMode and Counters on any. Lock order: ring lock, then delivery lock. Dispatch
// holds only the delivery lock while the callback runs, so a slow consumer blocks Push only when
// the ring is full; a full ring then discards its oldest record (counted as lost).
//
// Times are passed in (`now`, seconds on the event clock) so the behaviour is the same under test.
class EventRing {
 public:
  explicit EventRing(StreamErrorList& errors);
  // Destroys the attachments of every record still held.
  ~EventRing();
  EventRing(const EventRing&) = delete;
  EventRing& operator=(const EventRing&) = delete;

  // In client mode, out-of-order counts are kept but not reported as errors.
  void SetClientMode(bool on);

  // Stores one record made in this process (it may own an attachment, which the ring then owns).
  // The record's own time is kept; 0 (unstamped) or a time that is not a number becomes `now`.
  void Push(const TelemetryEvent& record, double now);

  // Stores `count` records laid back to back in `records` (wire bytes, any alignment), clearing
  // the attachment slot of each. Records that fit the free slots are copied before the ring lock
  // is taken, and all are published under one hold of it.
  void PushWireRecords(const unsigned char* records, size_t count, double now);

  // See ReadySignal::Wait: true when at least kReadyThreshold records were released since the last
  // wake-up.
  bool WaitForEvents(std::chrono::milliseconds wait);

  // Puts the records received since the last call in order, then delivers those older than
  // now - kOrderingWindow or released early: at most kMaxBatchesPerDispatch batches of at most kMaxBatch, stopping at
  // the first record not old enough. Records lost to overflow since the last call are reported as
  // kErrorEventsLost; every error entry is then marked delivered.
  void Dispatch(double now, BatchCallback callback, void* context);

  RingCounters Counters() const;

  // The time below which a Dispatch at `now` delivers records: now - kOrderingWindow, or later
  // once the ring has released records early.
  double DeliveryCutoff(double now) const;

 private:
  static constexpr uint32_t Next(uint32_t i) { return i + 1 == kRingCapacity ? 0 : i + 1; }
  static constexpr uint32_t Prev(uint32_t i) { return i == 0 ? kRingCapacity - 1 : i - 1; }

  // Copies a record into a slot and settles its time and attachment slot.
  static void Fill(TelemetryEvent& slot, const void* record, bool foreign, double now);
  // These run with the ring lock held.
  bool StoreLocked(const void* record, bool foreign, double now);
  void ReleaseAgedLocked(double now);
  void ReleaseUnderPressureLocked(double now);
  double CutoffLocked(double now) const;
  void CountReleasedLocked();
  uint32_t SortLocked(double now, double cutoff);

  StreamErrorList& errors_;
  std::unique_ptr<TelemetryEvent[]> slots_;

  // Both are held for short spans by two busy threads, so a waiter spins briefly before it sleeps.
  mutable SpinningMutex ringLock_;
  SpinningMutex deliveryLock_;
  ReadySignal ready_;

  // Written by the consumer under the delivery lock alone (after a batch) and by Push under both
  // locks (overflow); Push's first "full?" test reads it without the delivery lock. The release
  // store after a batch pairs with Push's acquire load, so Push reuses a delivered slot only after
  // the callback is done with it; a stale value only sends Push to re-check under the delivery lock.
  std::atomic<uint32_t> read_{0};
  uint32_t write_ = 0;    // moved by the receive thread only, under the ring lock
  uint32_t sort_ = 0;     // ring lock
  uint32_t release_ = 0;  // ring lock
  uint32_t readyCounter_ = 0;  // ring lock
  uint64_t pushCount_ = 0;     // ring lock
  uint64_t droppedCount_ = 0;  // ring lock
  uint64_t earlyCount_ = 0;    // ring lock
  // Records older than this are released whatever their age (raised under pressure, never
  // lowered); ring lock.
  double forcedCutoff_ = -std::numeric_limits<double>::infinity();
  uint64_t sortedCount_ = 0;   // ring lock
  uint32_t outOfOrder_ = 0;    // ring lock
  // Added to by Push, taken by Dispatch; a plain count with nothing to publish, so relaxed.
  std::atomic<uint32_t> lost_{0};
  // Set by Connect's thread, read by Dispatch; a lone flag, so relaxed.
  std::atomic<bool> clientMode_{false};

  std::array<const TelemetryEvent*, kMaxBatch> batch_{};  // consumer thread only
};

}  // namespace VLM::Telemetry
