#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/net/tcp_socket.h"
#include "sim/service/subscriber_queue.h"

namespace Sim {

// One connected reader of the event stream: a bounded queue that the publisher fills without ever
// waiting, and a sender thread that empties it into the socket in packets of at most 64 records.
// A subscriber that reads slowly loses records (see SubscriberQueue); one that goes away ends its
// thread, and the publisher then drops it.
class EventSubscriber {
 public:
  struct Options {
    size_t queueCapacity = 4096;
    // Test switch: after this many records, drop the next dropCount on purpose (0: never).
    uint64_t dropAfter = 0;
    uint64_t dropCount = 0;
    // Test switch: the publisher takes a new subscriber on only this long after accepting its
    // connection, as a busy service would; what it publishes meanwhile does not reach it.
    std::chrono::milliseconds joinDelay{0};
  };

  EventSubscriber(Platform::TcpSocket socket, const Options& options);
  // Stops the sender (shutting the socket down so a blocked send returns) and joins it.
  ~EventSubscriber();
  EventSubscriber(const EventSubscriber&) = delete;
  EventSubscriber& operator=(const EventSubscriber&) = delete;

  // Never blocks on the socket.
  void Offer(const VLM::Telemetry::TelemetryEvent& record);
  bool Alive() const { return alive_.load(std::memory_order_acquire); }
  uint64_t DroppedTotal() const;

 private:
  void SenderLoop();
  bool PeerClosed();

  Platform::TcpSocket socket_;
  Options options_;
  mutable std::mutex lock_;
  std::condition_variable changed_;
  SubscriberQueue queue_;   // guarded by lock_
  uint64_t offered_ = 0;    // guarded by lock_
  bool stopping_ = false;   // guarded by lock_
  // Cleared by the sender thread when it ends; read by the publisher to reap the subscriber.
  // A lone flag: acquire/release is enough.
  std::atomic<bool> alive_{true};
  std::thread sender_;
};

}  // namespace Sim
