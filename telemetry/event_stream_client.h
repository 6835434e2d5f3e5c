#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "telemetry/event_ring.h"
#include "telemetry/packet_assembler.h"
#include "telemetry/stream_constants.h"
#include "telemetry/stream_error_list.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

struct StreamSettings {
  // How long WaitForEvents waits when few events come: kCertifierConsumerWait or
  // kKnobshellConsumerWait.
  std::chrono::milliseconds consumerWait = kCertifierConsumerWait;
  // The service's port on 127.0.0.1. Only tools that run their own server (benchmarks) change it.
  uint16_t port = kServerPort;
  // Receive-buffer size asked of the socket when it reports less.
  int32_t receiveBufferMinimum = kReceiveBufferMinimum;
};

// The client of the runtime service's realtime event stream. It connects to the service's event
// socket, receives packets on a thread of its own, holds the events in a bounded ring (EventRing)
// until they are old enough to be put in time order, and hands them to the caller in batches.
//
// Use, after the runtime's realtime event output has been switched on:
//
//   auto stream = std::make_unique<EventStreamClient>(kCertifierConsumerWait);
//   if (!stream->Connect()) { /* report; stream->Errors() says why */ }
//   while (!stop) {                          // on the consumer thread
//     stream->WaitForEvents();
//     stream->Dispatch([&](const TelemetryEvent* const* events, int32_t count) { ... });
//   }
//   stream.reset();                          // disconnects and joins the receive thread
//
// Threads: Connect on any thread; WaitUntilReceiving, WaitForEvents, Dispatch and destruction on
// the consumer thread; Errors, Counters and IsActive on any. Failures never throw: Connect returns
// false, and every connection, packet and delivery error is kept as an entry of Errors() (kError*
// codes, kText* texts). A stream that fails simply stops delivering; IsActive() turns false.
class EventStreamClient {
 public:
  explicit EventStreamClient(std::chrono::milliseconds consumerWait);
  explicit EventStreamClient(const StreamSettings& settings);
  // Stops the receive thread (shutting the socket down so a blocked read returns), joins it,
  // closes the socket and destroys the attachments of the events still held.
  ~EventStreamClient();
  EventStreamClient(const EventStreamClient&) = delete;
  EventStreamClient& operator=(const EventStreamClient&) = delete;

  // Connects to the service and starts the receive thread. False when a connection is already
  // active or cannot be made. A stream that has ended may be connected again.
  bool Connect();

  // Waits, at most `limit`, until the first bytes of the stream have come. A connection is
  // complete before the service has taken the reader on, and what it publishes meanwhile reaches
  // nobody; its first bytes show that it has, so everything it publishes from then on reaches this
  // client. A caller about to start something whose events it must not miss waits here first.
  // False when nothing came in time (a service with nothing to publish yet) or the stream ended.
  bool WaitUntilReceiving(std::chrono::milliseconds limit);

  // True at once when at least kReadyThreshold events became ready since the last wake-up;
  // otherwise waits up to the consumer wait and returns whether that happened meanwhile.
  bool WaitForEvents();

  // Delivers the events that are old enough, in time order, in batches of 1 to kMaxBatch records
  // (see EventRing::Dispatch); reports lost events; marks every error entry delivered.
  void Dispatch(BatchCallback callback, void* context);

  // As above with any callable taking (const TelemetryEvent* const* events, int32_t count); no
  // allocation per call.
  template <typename Handler>
  void Dispatch(Handler&& handler) {
    using H = std::remove_reference_t<Handler>;
    Dispatch(
        [](void* context, const TelemetryEvent* const* events, int32_t count) {
          (*static_cast<H*>(context))(events, count);
        },
        const_cast<void*>(static_cast<const void*>(std::addressof(handler))));
  }

  // Delivers every event received so far, however recent, in time order: first waits (at most
  // `limit`) until the receive thread has read and stored every byte the socket holds, then hands
  // over the ring's whole content, ordering window or not. For the end of a recording, where the
  // last events would otherwise be dropped with the stream; consumer thread only.
  void DispatchReceived(BatchCallback callback, void* context, std::chrono::milliseconds limit);

  template <typename Handler>
  void DispatchReceived(Handler&& handler, std::chrono::milliseconds limit) {
    using H = std::remove_reference_t<Handler>;
    DispatchReceived(
        [](void* context, const TelemetryEvent* const* events, int32_t count) {
          (*static_cast<H*>(context))(events, count);
        },
        const_cast<void*>(static_cast<const void*>(std::addressof(handler))), limit);
  }

  // Whether a connection and its receive thread are running.
  bool IsActive() const { return active_.load(std::memory_order_acquire); }

  // A copy of the error list, oldest first.
  std::vector<StreamError> Errors() const { return errors_.Snapshot(); }

  RingCounters Counters() const { return ring_.Counters(); }

 private:
  void ReceiveMain();
  // Receive thread: marks the stream ended, records `text` (if any) unless destruction is
  // already stopping it, and shuts the connection down at once.
  void EndStream(const char* text);
  // Receive thread, after the stream's first read: wakes WaitUntilReceiving.
  void AnnounceReceiving();
  // Joins the receive thread of a stream that has ended and closes its socket.
  void ReleaseConnection();

  const StreamSettings settings_;
  StreamErrorList errors_;
  EventRing ring_;

  std::recursive_mutex connectionLock_;  // Connect against destruction
  // Opened by Connect before the receive thread starts and closed only after it is joined; in
  // between, the receive thread reads from it and either side may shut it down.
  Platform::TcpSocket socket_;
  std::thread receiver_;
  // Set by Connect before the receive thread starts; cleared by the receive thread when the stream
  // ends, or by destruction to stop the thread. Release/acquire so that whoever sees it cleared by
  // the receive thread also sees the error that thread recorded first.
  std::atomic<bool> active_{false};
  PacketAssembler staging_;  // receive thread only; reset by Connect before the thread starts
  // Written by the receive thread, read by DispatchReceived on the consumer thread to see that
  // nothing is in flight: `waiting_` is true while the receive thread waits with nothing left to
  // read, `reads_` counts the reads whose records are stored. Sequentially consistent, so that a
  // read seen as not yet stored is seen through one of the two.
  std::atomic<bool> waiting_{false};
  std::atomic<uint64_t> reads_{0};
  // Whether the stream's first bytes have come: set by the receive thread, cleared by Connect
  // before the thread starts, read by WaitUntilReceiving. Guarded by `startLock_`; `startChanged_`
  // is notified when it is set and when the stream ends.
  std::mutex startLock_;
  std::condition_variable startChanged_;
  bool receiving_ = false;
};

}  // namespace VLM::Telemetry
