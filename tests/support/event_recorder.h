#pragma once

// A recorder of the realtime event stream for a test: every event, kept on a consumer thread of
// its own, and waits for the ones the test expects.
//
//   TestSupport::EventRecorder recorder;
//   ASSERT_TRUE(recorder.Connect());
//   ASSERT_TRUE(recorder.WaitFor(EventType::SessionCreated, pid, 10s));

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "telemetry/event_stream_client.h"
#include "telemetry/telemetry_event.h"

namespace TestSupport {

using VLM::Telemetry::EventType;
using VLM::Telemetry::TelemetryEvent;

class EventRecorder {
 public:
  EventRecorder();
  ~EventRecorder();
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  bool Connect(uint16_t port = 31482);
  std::vector<TelemetryEvent> Events() const;
  // Waits until an event satisfies `match`; returns it.
  std::optional<TelemetryEvent> WaitFor(const std::function<bool(const TelemetryEvent&)>& match,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::optional<TelemetryEvent> WaitFor(EventType type, uint64_t pid,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until `count` events of `type` from `pid` have arrived.
  bool WaitForCount(EventType type, uint64_t pid, size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
  size_t Count(const std::function<bool(const TelemetryEvent&)>& match) const;
  size_t Count(EventType type, uint64_t pid) const;
  // Lets the stream settle: everything caused before now has been delivered (the client holds
  // events for its ordering window before it releases them).
  void Settle() const;
  void Clear();

 private:
  std::unique_ptr<VLM::Telemetry::EventStreamClient> client_;
  std::thread consumer_;
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<TelemetryEvent> events_;  // guarded by lock_
  bool stopping_ = false;               // guarded by lock_
};

// True for an event of `type` whose payload starts with `pid` (0: any process).
bool IsEvent(const TelemetryEvent& event, EventType type, uint64_t pid);

}  // namespace TestSupport
