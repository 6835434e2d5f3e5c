#include "telemetry/event_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "telemetry/event_attachment.h"

namespace VLM::Telemetry {

EventRing::EventRing(StreamErrorList& errors)
    : errors_(errors), slots_(std::make_unique<TelemetryEvent[]>(kRingCapacity)) {
  for (uint32_t i = 0; i < kRingCapacity; ++i) {
    slots_[i].type = TelemetryEvent::kNoType;
    slots_[i].time = 0.0;
  }
}

EventRing::~EventRing() {
  // Every record still held owns its attachment, sorted or not.
  for (uint32_t i = read_.load(std::memory_order_relaxed); i != write_; i = Next(i)) {
    DestroyAttachment(slots_[i]);
  }
}

void EventRing::SetClientMode(bool on) { clientMode_.store(on, std::memory_order_relaxed); }

void EventRing::CountReleasedLocked() {
  if (++readyCounter_ >= kReadyThreshold) {
    readyCounter_ = 0;
    ready_.Raise();
  }
}

void EventRing::Fill(TelemetryEvent& slot, const void* record, bool foreign, double now) {
  std::memcpy(&slot, record, kRecordSize);
  if (foreign) {
    ClearForeignAttachment(slot);
  }
  // An unstamped record takes its arrival time; so does one whose time is not a number, which
  // would never count as old enough and would stall delivery behind it.
  if (slot.time == 0.0 || std::isnan(slot.time)) {
    slot.time = now;
  }
}

double EventRing::CutoffLocked(double now) const { return std::max(now - kOrderingWindow, forcedCutoff_); }

void EventRing::ReleaseAgedLocked(double now) {
  const double cutoff = CutoffLocked(now);
  while (release_ != write_ && slots_[release_].time < cutoff) {
    CountReleasedLocked();
    release_ = Next(release_);
  }
}

void EventRing::ReleaseUnderPressureLocked(double now) {
  // The consumer may have delivered past the release index (its clock ran on); then nothing it
  // still holds has been released.
  const uint32_t read = read_.load(std::memory_order_acquire);
  const uint32_t held = (write_ + kRingCapacity - read) % kRingCapacity;
  uint32_t waiting = (write_ + kRingCapacity - release_) % kRingCapacity;
  if (waiting > held) {
    release_ = read;
    waiting = held;
  }
  while (waiting > kPressureMark) {
    // A record stamped ahead of its arrival releases no more than what has arrived by now.
    const double time = std::min(slots_[release_].time, now);
    forcedCutoff_ = std::max(forcedCutoff_, std::nextafter(time, std::numeric_limits<double>::infinity()));
    ++earlyCount_;
    CountReleasedLocked();
    release_ = Next(release_);
    --waiting;
  }
}

bool EventRing::StoreLocked(const void* record, bool foreign, double now) {
  ++pushCount_;
  bool lost = false;
  const uint32_t next = Next(write_);
  if (next == read_.load(std::memory_order_acquire)) {
    // Full: the oldest record goes, unless the batch being delivered frees room meanwhile.
    std::lock_guard<SpinningMutex> delivery(deliveryLock_);
    const uint32_t read = read_.load(std::memory_order_acquire);
    if (next == read) {
      ++droppedCount_;
      DestroyAttachment(slots_[read]);
      const uint32_t oldest = Next(read);
      if (sort_ == read) {
        sort_ = oldest;
      }
      if (release_ == read) {
        release_ = oldest;
        CountReleasedLocked();
      }
      read_.store(oldest, std::memory_order_release);
      lost = true;
    }
  }
  Fill(slots_[write_], record, foreign, now);
  write_ = next;
  ReleaseAgedLocked(now);
  ReleaseUnderPressureLocked(now);
  return lost;
}

void EventRing::Push(const TelemetryEvent& record, double now) {
  std::lock_guard<SpinningMutex> ring(ringLock_);
  if (StoreLocked(&record, false, now)) {
    lost_.fetch_add(1, std::memory_order_relaxed);
  }
}

void EventRing::PushWireRecords(const unsigned char* records, size_t count, double now) {
  // Records that fit the free slots are copied before the ring lock is taken: only this thread
  // writes free slots, and nobody else looks past the write index until it moves (under the lock).
  // The acquire load pairs with the consumer's release of delivered slots.
  const uint32_t read = read_.load(std::memory_order_acquire);
  const uint32_t free = (read + kRingCapacity - write_ - 1) % kRingCapacity;
  const size_t ahead = std::min<size_t>(count, free);
  uint32_t end = write_;
  for (size_t i = 0; i < ahead; ++i) {
    Fill(slots_[end], records + i * kRecordSize, true, now);
    end = Next(end);
  }

  std::lock_guard<SpinningMutex> ring(ringLock_);
  pushCount_ += ahead;
  write_ = end;
  ReleaseAgedLocked(now);
  ReleaseUnderPressureLocked(now);
  // The rest arrive at a full ring, one by one, each making room by dropping the oldest.
  uint32_t lost = 0;
  for (size_t i = ahead; i < count; ++i) {
    lost += StoreLocked(records + i * kRecordSize, true, now) ? 1 : 0;
  }
  if (lost > 0) {
    // Counted before the ring lock is released, so a Dispatch that sees these records pushed
    // also sees them lost.
    lost_.fetch_add(lost, std::memory_order_relaxed);
  }
}

bool EventRing::WaitForEvents(std::chrono::milliseconds wait) { return ready_.Wait(wait); }

uint32_t EventRing::SortLocked(double now, double cutoff) {
  const uint32_t read = read_.load(std::memory_order_relaxed);  // only this thread moves it now
  const double future = now + kOrderingWindow;
  for (uint32_t i = sort_; i != write_; i = Next(i)) {
    TelemetryEvent& event = slots_[i];
    const double previous = slots_[Prev(i)].time;
    if (event.time > future) {
      // A sender clock running ahead would hold the record back; it takes its predecessor's time.
      // The very first record has no predecessor and takes the time of this sort instead.
      event.time = sortedCount_ > 0 ? previous : now;
    }
    if (sortedCount_ > 0 && previous > event.time) {
      if (!(event.time < cutoff) && i != read) {
        const TelemetryEvent late = event;
        uint32_t j = i;
        while (j != read && slots_[Prev(j)].time > late.time) {
          slots_[j] = slots_[Prev(j)];
          j = Prev(j);
        }
        slots_[j] = late;
      } else {
        ++outOfOrder_;
      }
    }
    ++sortedCount_;
  }
  sort_ = write_;
  if (clientMode_.load(std::memory_order_relaxed) || outOfOrder_ == 0) {
    return 0;
  }
  const uint32_t report = outOfOrder_;
  outOfOrder_ = 0;
  return report;
}

void EventRing::Dispatch(double now, BatchCallback callback, void* context) {
  std::unique_lock<SpinningMutex> ring(ringLock_);
  // Taken once: what Push releases while a batch is out goes with the next call.
  const double cutoff = CutoffLocked(now);
  const uint32_t outOfOrder = SortLocked(now, cutoff);

  bool unreadyMet = false;
  for (int32_t batches = 0; batches < kMaxBatchesPerDispatch && !unreadyMet; ++batches) {
    const uint32_t read = read_.load(std::memory_order_relaxed);  // Push moves it only under this lock
    int32_t count = 0;
    uint32_t end = read;
    while (count < kMaxBatch && end != sort_ && end != write_) {
      if (!(slots_[end].time < cutoff)) {
        unreadyMet = true;
        break;
      }
      batch_[count++] = &slots_[end];
      end = Next(end);
    }
    if (count == 0) {
      break;
    }
    {
      std::lock_guard<SpinningMutex> delivery(deliveryLock_);
      ring.unlock();
      callback(context, batch_.data(), count);
      for (uint32_t i = read; i != end; i = Next(i)) {
        DestroyAttachment(slots_[i]);
      }
      read_.store(end, std::memory_order_release);
    }
    ring.lock();
  }
  ring.unlock();

  if (outOfOrder > 0) {
    errors_.Append(kErrorEventsOutOfOrder, std::to_string(outOfOrder) + " events out-of-order");
  }
  const uint32_t lost = lost_.exchange(0, std::memory_order_relaxed);
  if (lost > 0) {
    errors_.Append(kErrorEventsLost, "Lost " + std::to_string(lost) + " events");
  }
  errors_.MarkAllDelivered();
}

double EventRing::DeliveryCutoff(double now) const {
  std::lock_guard<SpinningMutex> ring(ringLock_);
  return CutoffLocked(now);
}

RingCounters EventRing::Counters() const {
  std::lock_guard<SpinningMutex> ring(ringLock_);
  RingCounters c;
  c.pushed = pushCount_;
  c.dropped = droppedCount_;
  c.released = earlyCount_;
  c.sorted = sortedCount_;
  c.outOfOrder = outOfOrder_;
  const uint32_t read = read_.load(std::memory_order_relaxed);
  c.held = write_ >= read ? write_ - read : write_ + kRingCapacity - read;
  return c;
}

}  // namespace VLM::Telemetry
