/*
 * Serves one stream reader. Offer queues records under lock_ and wakes the sender thread. The
 * sender takes up to kRecordsPerPacketSent records at a time, frames them with AppendPacket and
 * sends them with the lock released. When idle it wakes every 200 ms to see whether the reader has
 * gone. It ends on stopping_, a closed peer or a failed send, then clears alive_ so the publisher
 * can reap it.
 */
#include "sim/service/event_subscriber.h"

#include <array>
#include <chrono>
#include <vector>

#include "telemetry/packet_writer.h"
#include "telemetry/stream_constants.h"

namespace Sim {

using VLM::Telemetry::TelemetryEvent;

namespace {
// How often an idle sender looks whether its reader went away.
constexpr std::chrono::milliseconds kIdleCheck{200};
}  // namespace

EventSubscriber::EventSubscriber(Platform::TcpSocket socket, const Options& options)
    : socket_(std::move(socket)), options_(options), queue_(options.queueCapacity) {
  // Started in the body, after socket_, options_ and queue_ are built, since the thread uses them
  // at once.
  sender_ = std::thread([this] { SenderLoop(); });
}

EventSubscriber::~EventSubscriber() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Shutdown makes a SendAll blocked on a reader that stopped reading return; without it the join
  // could hang.
  socket_.ShutdownBoth();
  sender_.join();
}

void EventSubscriber::Offer(const TelemetryEvent& record) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    ++offered_;
    // With dropAfter 10 and dropCount 3, offers 11, 12 and 13 are dropped and offer 14 is queued
    // again.
    const bool dropOnPurpose = options_.dropCount > 0 && offered_ > options_.dropAfter &&
                               offered_ <= options_.dropAfter + options_.dropCount;
    if (dropOnPurpose) {
      queue_.Drop(record);
    } else {
      queue_.Push(record);
    }
  }
  changed_.notify_one();
}

uint64_t EventSubscriber::DroppedTotal() const {
  std::lock_guard<std::mutex> lock(lock_);
  return queue_.DroppedTotal();
}

bool EventSubscriber::PeerClosed() {
  const Platform::PollStatus status = socket_.WaitReadable(0);
  if (status == Platform::PollStatus::kTimeout) return false;
  if (status == Platform::PollStatus::kFailed) return true;
  // A reader has nothing to say; whatever it sends is read and dropped.
  std::array<unsigned char, 256> discard;
  // A result of zero (orderly close) or below zero (error) means the reader is gone.
  return socket_.Receive(discard.data(), discard.size()) <= 0;
}

void EventSubscriber::SenderLoop() {
  std::vector<TelemetryEvent> batch(VLM::Telemetry::kRecordsPerPacketSent);
  std::vector<unsigned char> bytes;
  for (;;) {
    size_t count = 0;
    {
      std::unique_lock<std::mutex> lock(lock_);
      changed_.wait_for(lock, kIdleCheck, [this] { return stopping_ || queue_.Size() > 0; });
      if (stopping_) break;
      count = queue_.Take(batch.data(), batch.size());
    }
    if (count == 0) {
      if (PeerClosed()) break;
      continue;
    }
    bytes.clear();
    VLM::Telemetry::AppendPacket({batch.data(), count}, bytes);
    if (!socket_.SendAll(bytes.data(), bytes.size())) break;
  }
  alive_.store(false, std::memory_order_release);
}

}  // namespace Sim
