#include "sim/service/subscriber_queue.h"

#include <algorithm>
#include <string>

#include "sim/service/event_sink.h"
#include "telemetry/event_records.h"

namespace Sim {

using VLM::Telemetry::TelemetryEvent;

SubscriberQueue::SubscriberQueue(size_t capacity) : slots_(std::max<size_t>(capacity, 2)) {}

void SubscriberQueue::Append(const TelemetryEvent& record) {
  slots_[(head_ + size_) % slots_.size()] = record;
  ++size_;
}

void SubscriberQueue::Push(const TelemetryEvent& record) {
  if (size_ + 1 < slots_.size()) {
    Append(record);
    tailIsLossRecord_ = false;
    return;
  }
  Drop(record);
}

void SubscriberQueue::Drop(const TelemetryEvent& record) {
  ++droppedTotal_;
  if (tailIsLossRecord_) {
    ++lossCount_;
    const double time = Tail().time;
    Tail() = Records::RuntimeError(0, Records::kEventsLostCode, true, "Lost " + std::to_string(lossCount_) + " events",
                                   time);
    return;
  }
  // The free slot always exists here: ordinary records leave one, and only a loss record fills it.
  lossCount_ = 1;
  Append(Records::RuntimeError(0, Records::kEventsLostCode, true, "Lost 1 events", record.time));
  tailIsLossRecord_ = true;
}

size_t SubscriberQueue::Take(TelemetryEvent* out, size_t max) {
  const size_t count = std::min(max, size_);
  for (size_t i = 0; i < count; ++i) out[i] = slots_[(head_ + i) % slots_.size()];
  head_ = (head_ + count) % slots_.size();
  size_ -= count;
  // The loss record is always the tail, so it leaves only with the last record.
  if (size_ == 0) tailIsLossRecord_ = false;
  return count;
}

}  // namespace Sim
