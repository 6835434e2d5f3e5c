#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "telemetry/telemetry_event.h"

namespace Sim {

// The records waiting to go to one event-stream subscriber, bounded so a slow subscriber never
// holds the service up. When no room is left, records are dropped and one RuntimeError record
// with the code -90011 ("Lost <n> events") takes their place in the stream, stamped with the time
// of the first record it replaces; later drops in a row add to its count. One slot is kept free for
// that record, so at most capacity - 1 ordinary records wait.
//
// Not thread-safe: the subscriber guards it with its own lock.
class SubscriberQueue {
 public:
  // `capacity` is raised to at least 2 (one record and the loss record).
  explicit SubscriberQueue(size_t capacity);

  // Appends the record, or drops it when only the loss record's slot is left.
  void Push(const VLM::Telemetry::TelemetryEvent& record);
  // Drops the record as if the queue were full (the service's test switch).
  void Drop(const VLM::Telemetry::TelemetryEvent& record);
  // Moves up to `max` records from the front into `out`; returns how many.
  size_t Take(VLM::Telemetry::TelemetryEvent* out, size_t max);

  size_t Size() const { return size_; }
  size_t Capacity() const { return slots_.size(); }
  uint64_t DroppedTotal() const { return droppedTotal_; }

 private:
  VLM::Telemetry::TelemetryEvent& Tail() { return slots_[(head_ + size_ - 1) % slots_.size()]; }
  void Append(const VLM::Telemetry::TelemetryEvent& record);

  std::vector<VLM::Telemetry::TelemetryEvent> slots_;
  size_t head_ = 0;
  size_t size_ = 0;
  bool tailIsLossRecord_ = false;
  uint64_t lossCount_ = 0;  // records the tail loss record stands for
  uint64_t droppedTotal_ = 0;
};

}  // namespace Sim
