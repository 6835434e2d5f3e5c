#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/tcp_listener.h"
#include "sim/service/event_sink.h"
#include "sim/service/event_subscriber.h"

namespace Sim {

// The realtime event stream server: listens on 127.0.0.1:<port> (31482), takes any number of
// subscribers and hands every published record to each of them. Publish never waits for a
// subscriber; each has its own bounded queue and sender thread (EventSubscriber).
class EventPublisher : public EventSink {
 public:
  explicit EventPublisher(const EventSubscriber::Options& subscriberOptions);
  ~EventPublisher() override;
  EventPublisher(const EventPublisher&) = delete;
  EventPublisher& operator=(const EventPublisher&) = delete;

  // Binds and starts accepting; false when the port cannot be had. Port 0 takes a free one.
  bool Start(uint16_t port);
  uint16_t Port() const { return listener_.Port(); }
  // Stops accepting and disconnects every subscriber. Idempotent.
  void Stop();

  void Publish(const VLM::Telemetry::TelemetryEvent& record) override;
  size_t SubscriberCount() const;

 private:
  void AcceptLoop();
  void ReapEnded();

  EventSubscriber::Options subscriberOptions_;
  Platform::TcpListener listener_;
  // Set by Stop, read by the accept thread between waits; a lone flag.
  std::atomic<bool> stopping_{false};
  std::thread acceptThread_;
  mutable std::mutex lock_;
  std::vector<std::unique_ptr<EventSubscriber>> subscribers_;  // guarded by lock_
};

}  // namespace Sim
