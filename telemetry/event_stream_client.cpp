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
}

void EventStreamClient::ReceiveMain() {
  while (active_.load(std::memory_order_acquire)) {
    // Read what is there; only when nothing is, sleep until something comes, looking at `active`
    // again every kReadinessPollMs. (Polling first would cost a call per read while data flows.)
    const std::span<unsigned char> room = staging_.FreeSpace();
    const int64_t got = socket_.Receive(room.data(), room.size(), false);
    if (got < 0 && socket_.LastError() == NetError::kWouldBlock) {
      if (socket_.WaitReadable(kReadinessPollMs) == PollStatus::kFailed) {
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
  }
}

bool EventStreamClient::WaitForEvents() { return ring_.WaitForEvents(settings_.consumerWait); }

void EventStreamClient::Dispatch(BatchCallback callback, void* context) {
  ring_.Dispatch(Platform::MonotonicSeconds(), callback, context);
}

}  // namespace VLM::Telemetry
