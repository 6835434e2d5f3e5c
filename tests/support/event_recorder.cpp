/*
 * Records telemetry events from an event stream in memory, for tests to wait on and count. Connect
 * starts a consumer thread that waits for events, copies each dispatched batch into events_ under
 * lock_, and then wakes arrived_. WaitFor and WaitForCount sleep on arrived_ and rescan the whole
 * list on each wake. The destructor sets stopping_ and joins the thread before releasing the
 * client the thread uses.
 */
#include "tests/support/event_recorder.h"

#include <thread>

namespace TestSupport {

EventRecorder::EventRecorder() = default;

EventRecorder::~EventRecorder() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  // The thread checks stopping_ only between rounds, so the join waits for its current
  // WaitForEvents to return.
  if (consumer_.joinable()) consumer_.join();
  // Released only after the join, since the thread calls client_.
  client_.reset();
}

bool EventRecorder::Connect(uint16_t port) {
  VLM::Telemetry::StreamSettings settings;
  settings.consumerWait = VLM::Telemetry::kKnobshellConsumerWait;
  settings.port = port;
  client_ = std::make_unique<VLM::Telemetry::EventStreamClient>(settings);
  if (!client_->Connect()) return false;
  // Started only after a successful Connect.
  consumer_ = std::thread([this] {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) return;
      }
      client_->WaitForEvents();
      client_->Dispatch([this](const TelemetryEvent* const* events, int32_t count) {
        std::lock_guard<std::mutex> lock(lock_);
        // Each event is copied out of the batch into events_.
        for (int32_t i = 0; i < count; ++i) events_.push_back(*events[i]);
      });
      // Notified after the lock is released, once per round, even when the round brought no
      // events.
      arrived_.notify_all();
    }
  });
  return true;
}

std::vector<TelemetryEvent> EventRecorder::Events() const {
  std::lock_guard<std::mutex> lock(lock_);
  return events_;
}

std::optional<TelemetryEvent> EventRecorder::WaitFor(const std::function<bool(const TelemetryEvent&)>& match,
                                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  std::optional<TelemetryEvent> found;
  // Scans from the first recorded event, so a match recorded before the call (and not cleared)
  // satisfies it at once. Returns the earliest match, or nullopt at the timeout.
  arrived_.wait_for(lock, timeout, [&] {
    for (const TelemetryEvent& event : events_) {
      if (match(event)) {
        found = event;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<TelemetryEvent> EventRecorder::WaitFor(EventType type, uint64_t pid, std::chrono::milliseconds timeout) {
  return WaitFor([type, pid](const TelemetryEvent& e) { return IsEvent(e, type, pid); }, timeout);
}

bool EventRecorder::WaitForCount(EventType type, uint64_t pid, size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(lock_);
  return arrived_.wait_for(lock, timeout, [&] {
    size_t seen = 0;
    // Counts every recorded match, including ones from before the call, until there are at least
    // `count`.
    for (const TelemetryEvent& event : events_) seen += IsEvent(event, type, pid) ? 1 : 0;
    return seen >= count;
  });
}

size_t EventRecorder::Count(const std::function<bool(const TelemetryEvent&)>& match) const {
  std::lock_guard<std::mutex> lock(lock_);
  size_t count = 0;
  for (const TelemetryEvent& event : events_) count += match(event) ? 1 : 0;
  return count;
}

size_t EventRecorder::Count(EventType type, uint64_t pid) const {
  return Count([type, pid](const TelemetryEvent& e) { return IsEvent(e, type, pid); });
}

// A fixed half-second pause for events still on their way; nothing is checked.
void EventRecorder::Settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }

void EventRecorder::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  events_.clear();
}

bool IsEvent(const TelemetryEvent& event, EventType type, uint64_t pid) {
  // A pid of 0 matches an event from any process.
  return event.Is(type) && (pid == 0 || VLM::Telemetry::ProcessIdOf(event) == pid);
}

}  // namespace TestSupport
