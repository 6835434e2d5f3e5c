#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "telemetry/event_stream_client.h"
#include "telemetry/telemetry_event.h"

namespace Knobshell {

class EventListener;
class RealtimeEventOutput;

// The shell's end of the service's realtime event stream: the listeners that receive its events
// and the consumer thread that waits for them and hands each batch to every listener.
//
// Threads: the main thread starts and stops the stream and adds and removes listeners (a signal
// during a capture does the same from the signal watcher, serialised with the main thread by the
// telemetry commands' lock); the consumer thread broadcasts. Listeners are called with the list's
// mutex held, so once a listener has been removed it is called no more, and once StopStream
// returns nothing is called at all.
class RealtimeEventHolder {
 public:
  enum class StreamStart {
    Started,
    AlreadyRunning,
    OutputRefused,     // the runtime would not switch its realtime event output on
    StreamUnreachable  // the event socket cannot be connected, or no thread could be started
  };

  RealtimeEventHolder() = default;
  // Stops a running stream.
  ~RealtimeEventHolder();
  RealtimeEventHolder(const RealtimeEventHolder&) = delete;
  RealtimeEventHolder& operator=(const RealtimeEventHolder&) = delete;

  void AddListener(EventListener* listener);
  // Removes the first entry equal to `listener`, if any.
  void RemoveListener(EventListener* listener);
  // Hands a batch to every listener in list order.
  void Broadcast(const VLM::Telemetry::TelemetryEvent* const* events, int32_t count);

  // Switches the runtime's event output on, connects a stream client and starts the consumer
  // thread, which switches the output off again when it ends. `output` must outlive the stream.
  // On a failure nothing is left running, and an output that was switched on is switched off.
  StreamStart StartStream(RealtimeEventOutput& output,
                          const VLM::Telemetry::StreamSettings& settings);
  // Stops and joins the consumer thread, which first hands every event already received to the
  // listeners; nothing happens when none runs.
  void StopStream();
  bool StreamRunning() const { return consumer_.joinable(); }
  // Events the last stream that ended lost (the ring overflowed before the consumer took them).
  uint64_t EventsLost() const { return eventsLost_.load(std::memory_order_acquire); }

 private:
  void ConsumerMain(std::unique_ptr<VLM::Telemetry::EventStreamClient> stream,
                    RealtimeEventOutput* output);

  std::mutex listenersLock_;
  std::vector<EventListener*> listeners_;  // guarded by listenersLock_
  // Set by the main thread to end the consumer loop, cleared by the consumer thread on its way out
  // (the main thread joins it before starting another); a lone flag, so acquire/release suffices.
  std::atomic<bool> stop_{false};
  std::thread consumer_;  // main thread only
  // Written by the consumer thread as it ends (and reset by StartStream on the main thread), read
  // by the main thread once it has joined it.
  std::atomic<uint64_t> eventsLost_{0};
};

}  // namespace Knobshell
