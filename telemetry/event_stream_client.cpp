#include "telemetry/event_stream_client.h"

#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "telemetry/receive_path.h"

namespace VLM::Telemetry {

using Platform::NetError;
using Platform::PollStatus;

EventStreamClient::EventStreamClient(std::chrono::milliseconds consumerWait)
    : EventStreamClient(StreamSettings{consumerWait, kServerPort, kReceiveBufferMinimum}) {}

EventStreamClient::EventStreamClient(const StreamSettings& settings)
    : settings_(settings), ring_(errors_) {}

EventStreamClient::~EventStreamClient() {
  std::lock_guard<std::recursive_mutex> hold(connectionLock_);
  active_.store(false, std::memory_order_release);
  socket_.ShutdownBoth();
  ReleaseConnection();
}

void EventStreamClient::ReleaseConnection() {
  if (receiver_.joinable()) {
    receiver_.join();
  }
  socket_.Close();
}

bool EventStreamClient::Connect() {
  ring_.SetClientMode(true);
  std::lock_guard<std::recursive_mutex> hold(connectionLock_);
  if (active_.load(std::memory_order_acquire)) {
    errors_.Append(kErrorConnection, kTextAlreadyActive);
    return false;
  }
  ReleaseConnection();

  Platform::TcpSocket socket;
  if (socket.Open() != NetError::kNone) {
    errors_.Append(kErrorConnection, kTextCannotCreateSocket);
    return false;
  }
  if (socket.Connect(Platform::kIpv4Loopback, settings_.port, kConnectTimeoutMs) != NetError::kNone) {
    errors_.Append(kErrorConnection, kTextCannotConnect);
    return false;
  }
  if (socket.ReceiveBufferSize() < settings_.receiveBufferMinimum) {
    socket.SetReceiveBufferSize(settings_.receiveBufferMinimum);
    if (socket.ReceiveBufferSize() < settings_.receiveBufferMinimum) {
      errors_.Append(kErrorConnection, kTextReceiveBufferTooSmall);
    }
  }

  socket_ = std::move(socket);
  staging_.Reset();
  {
    std::lock_guard<std::mutex> lock(startLock_);
    receiving_ = false;
  }
  active_.store(true, std::memory_order_release);
  try {
    receiver_ = std::thread(&EventStreamClient::ReceiveMain, this);
  } catch (const std::system_error&) {
    // No thread to read the stream: as good as no connection.
    active_.store(false, std::memory_order_release);
    socket_.Close();
    errors_.Append(kErrorConnection, kTextCannotConnect);
    return false;
  }
  return true;
}

void EventStreamClient::EndStream(const char* text) {
  if (active_.load(std::memory_order_acquire) && text != nullptr) {
    errors_.Append(kErrorConnection, text);
  }
  active_.store(false, std::memory_order_release);
  socket_.ShutdownBoth();
  {
    // Taken so that a waiter cannot miss the notice between its check and its sleep.
    std::lock_guard<std::mutex> lock(startLock_);
  }
  startChanged_.notify_all();
}

void EventStreamClient::ReceiveMain() {
  bool announced = false;  // the first read has been told to WaitUntilReceiving
  while (active_.load(std::memory_order_acquire)) {
    // Read what is there; only when nothing is, sleep until something comes, looking at `active`
    // again every kReadinessPollMs. (Polling first would cost a call per read while data flows.)
    const std::span<unsigned char> room = staging_.FreeSpace();
    const int64_t got = socket_.Receive(room.data(), room.size(), false);
    if (got < 0 && socket_.LastError() == NetError::kWouldBlock) {
      waiting_.store(true);
      const PollStatus status = socket_.WaitReadable(kReadinessPollMs);
      waiting_.store(false);
      if (status == PollStatus::kFailed) {
        EndStream(kTextTerminatedAbnormally);
        return;
      }
      continue;
    }
    if (got <= 0) {
      // An orderly close between packets is the normal end of the stream; a failed read, or a
      // close in the middle of a packet, loses data and is reported.
      const bool clean = got == 0 && staging_.Staged() == 0;
      EndStream(clean ? nullptr : kTextTerminatedAbnormally);
      return;
    }
    staging_.Commit(static_cast<size_t>(got));
    if (PushStagedPackets(staging_, ring_, Platform::MonotonicSeconds()) == IntakeResult::kMalformed) {
      EndStream(kTextMalformedPacket);
      return;
    }
    reads_.fetch_add(1);
    if (!announced) {
      announced = true;
      AnnounceReceiving();
    }
  }
}

void EventStreamClient::AnnounceReceiving() {
  {
    std::lock_guard<std::mutex> lock(startLock_);
    receiving_ = true;
  }
  startChanged_.notify_all();
}

bool EventStreamClient::WaitUntilReceiving(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(startLock_);
  startChanged_.wait_for(lock, limit, [this] { return receiving_ || !active_.load(std::memory_order_acquire); });
  return receiving_;
}

bool EventStreamClient::WaitForEvents() { return ring_.WaitForEvents(settings_.consumerWait); }

void EventStreamClient::Dispatch(BatchCallback callback, void* context) {
  ring_.Dispatch(Platform::MonotonicSeconds(), callback, context);
}

void EventStreamClient::DispatchReceived(BatchCallback callback, void* context,
                                         std::chrono::milliseconds limit) {
  // Caught up when the receive thread waits, the socket holds nothing, and no read happened in
  // between; a stream that has ended reads nothing more.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (active_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) {
    const uint64_t reads = reads_.load();
    if (waiting_.load() && socket_.PendingBytes() == 0 && waiting_.load() && reads_.load() == reads) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The usual delivery first sorts what came since the last one; then nothing is too recent.
  ring_.Dispatch(Platform::MonotonicSeconds(), callback, context);
  constexpr double kLaterThanAnyEvent = 1e300;
  for (RingCounters counters = ring_.Counters(); counters.held > 0;) {
    ring_.Dispatch(kLaterThanAnyEvent, callback, context);
    const RingCounters after = ring_.Counters();
    if (after.held >= counters.held) {
      break;  // nothing more would go
    }
    counters = after;
  }
}

}  // namespace VLM::Telemetry
