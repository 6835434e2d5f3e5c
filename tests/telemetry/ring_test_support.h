/*
 * Helpers for ring tests. DispatchAt passes CollectBatch to Dispatch with a Delivery as its
 * context, so each batch is copied into that Delivery. CountedAttachment keeps a shared count of
 * live attachments, which lets tests see when delivery destroys them.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "telemetry/event_attachment.h"
#include "telemetry/event_ring.h"
#include "tests/telemetry/test_records.h"

namespace VLM::Telemetry::Testing {

// What one Dispatch handed over: the records (copied) and the size of each batch.
struct Delivery {
  std::vector<TelemetryEvent> records;
  std::vector<int32_t> batchSizes;

  std::vector<uint64_t> Sequences() const {
    std::vector<uint64_t> s;
    for (const auto& r : records) s.push_back(SequenceOf(r));
    return s;
  }
  std::vector<double> Times() const {
    std::vector<double> t;
    for (const auto& r : records) t.push_back(r.time);
    return t;
  }
};

// Batches are appended back to back in delivery order; batchSizes gets one entry per call, even
// for an empty batch.
inline void CollectBatch(void* context, const TelemetryEvent* const* events, int32_t count) {
  auto* d = static_cast<Delivery*>(context);
  d->batchSizes.push_back(count);
  for (int32_t i = 0; i < count; ++i) d->records.push_back(*events[i]);
}

inline Delivery DispatchAt(EventRing& ring, double now) {
  Delivery d;
  ring.Dispatch(now, CollectBatch, &d);
  return d;
}

// An attachment that counts how many of its kind are alive.
class CountedAttachment : public EventAttachment {
 public:
  explicit CountedAttachment(std::atomic<int>& alive) : alive_(alive) { alive_.fetch_add(1); }
  ~CountedAttachment() override { alive_.fetch_sub(1); }

 private:
  // A reference: the counter must outlive every attachment made with it.
  std::atomic<int>& alive_;
};

inline TelemetryEvent AttachedRecord(double time, uint64_t sequence, std::atomic<int>& alive) {
  TelemetryEvent e = MakeRecord(time, sequence);
  Attach(e, new CountedAttachment(alive));
  return e;
}

}  // namespace VLM::Telemetry::Testing
