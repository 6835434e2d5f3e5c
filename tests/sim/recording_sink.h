/*
 * RecordingSink appends each published record under a mutex, so the threads that publish and the
 * test thread that reads can share it. Records returns a copy taken under the lock. OfType and
 * Count filter that copy, so the lock is not held while they filter.
 */
#pragma once

// An event sink for unit tests: keeps every published record.

#include <algorithm>
#include <mutex>
#include <vector>

#include "sim/service/event_sink.h"

namespace SimTest {

class RecordingSink : public Sim::EventSink {
 public:
  void Publish(const VLM::Telemetry::TelemetryEvent& record) override {
    std::lock_guard<std::mutex> lock(lock_);
    records_.push_back(record);
  }
  std::vector<VLM::Telemetry::TelemetryEvent> Records() const {
    std::lock_guard<std::mutex> lock(lock_);
    return records_;
  }
  std::vector<VLM::Telemetry::TelemetryEvent> OfType(VLM::Telemetry::EventType type) const {
    std::vector<VLM::Telemetry::TelemetryEvent> found;
    for (const auto& record : Records()) {
      if (record.Is(type)) found.push_back(record);
    }
    return found;
  }
  size_t Count(VLM::Telemetry::EventType type) const { return OfType(type).size(); }
  // Empties the record list under the same lock, so a record published during Clear is either
  // dropped with the rest or kept whole.
  void Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    records_.clear();
  }

 private:
  mutable std::mutex lock_;
  std::vector<VLM::Telemetry::TelemetryEvent> records_;
};

}  // namespace SimTest
