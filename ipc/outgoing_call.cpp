#include "ipc/outgoing_call.h"

#include <algorithm>

#include "ipc/call_error.h"
#include "ipc/ring_transport.h"
#include "platform/clock.h"
#include "platform/ipc/event.h"

namespace IPC {

namespace {
enum : uint8_t { kCall = 0, kReply = 1, kCallWithoutReply = 2, kFailure = 3 };
constexpr int32_t kReferencedStringSize = 16 << 10;
}

uint8_t OutgoingCall::Begin(std::shared_ptr<RingTransport> transport, int32_t channel) {
  Release();
  if (!transport || !transport->Connected() || transport->IsDisconnected()) return kCallDisconnected;
  if (channel < 0 || channel >= transport->ChannelCount()) return kCallInvalidParameters;
  // + 1: the clock counts whole milliseconds, and the call must not give up early.
  deadlineMs_ = timeoutMs_ >= 0 ? Platform::MonotonicMilliseconds() + timeoutMs_ + 1 : -1;
  RingChannel& ch = transport->Channel(channel);
  std::unique_lock<std::mutex> lock(ch.callLock);
  if (!DropUnsolicitedReplies(*transport, ch.incomingReplies)) {
    transport->Disconnect();
    return kCallDisconnected;
  }
  if (!ch.outgoingCalls.Begin(message_, transport->DisconnectFd(), typed_, deadlineMs_)) {
    // Cancelled (the link has ended already), out of time, or a corrupt read index: in the last
    // two the peer's state is unknown, so the link ends either way.
    const bool timedOut = ch.outgoingCalls.TimedOut();
    transport->Disconnect();
    return timedOut ? kCallTimedOut : kCallDisconnected;
  }
  transport_ = std::move(transport);
  channel_ = channel;
  lock_ = std::move(lock);
  // Large string arguments go from the caller's memory straight into the ring.
  message_.ReferenceLargeStrings(kReferencedStringSize);
  message_.WriteByte(withoutReply_ ? kCallWithoutReply : kCall);
  return kCallSuccess;
}

bool OutgoingCall::DropUnsolicitedReplies(RingTransport& transport, RingReader& replies) {
  for (;;) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    RingReader::Result r = replies.Read(data, length);
    if (r == RingReader::Result::Corrupt) return false;
    if (r == RingReader::Result::Empty) break;
    transport.CountUnsolicitedReply();
  }
  replies.Release();
  // The beginning of a message nobody asked for: its rest could not be told from our reply.
  return !replies.Assembling();
}

uint8_t OutgoingCall::End() {
  if (!transport_ || readingReply_) return kCallDisconnected;
  RingChannel& ch = transport_->Channel(channel_);
  if (message_.Failed()) {
    ch.outgoingCalls.Abandon();
    Release();
    return kCallSignatureMismatch;
  }
  if (!ch.outgoingCalls.Commit(message_, transport_->DisconnectFd(), deadlineMs_)) {
    const bool timedOut = ch.outgoingCalls.TimedOut();
    // Some of the message may be in the ring: the link cannot carry another.
    transport_->Disconnect();
    Release();
    return timedOut ? kCallTimedOut : kCallDisconnected;
  }
  if (withoutReply_) {
    Release();
    return kCallSuccess;
  }
  readingReply_ = true;
  RingReader& reader = ch.incomingReplies;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  for (;;) {
    RingReader::Result r = reader.Read(data, length);
    if (r == RingReader::Result::Message) break;
    if (r == RingReader::Result::Corrupt) {
      transport_->Disconnect();
      Release();
      return kCallDisconnected;
    }
    reader.Release();
    if (transport_->IsDisconnected()) {
      Release();
      return kCallDisconnected;
    }
    int timeoutMs = -1;
    if (deadlineMs_ >= 0) {
      const long long left = deadlineMs_ - Platform::MonotonicMilliseconds();
      if (left <= 0) {
        // The reply may still come, or half of it: the link cannot be trusted with another call.
        transport_->Disconnect();
        Release();
        return kCallTimedOut;
      }
      timeoutMs = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    if (ch.replySpin.Spin([&reader, this] { return reader.HasData() || transport_->IsDisconnected(); })) continue;
    Platform::NativeHandle fds[2] = {reader.DataWrittenFd(), transport_->DisconnectFd()};
    const int woken = Platform::WaitAny(fds, timeoutMs);
    if (woken == -1) continue;  // the deadline: checked above, after one more look at the ring
    if (woken != 0) {
      Release();
      return kCallDisconnected;
    }
    Platform::Event::ConsumeFd(fds[0]);
  }
  message_.StartRead(data, length);
  uint8_t kind = 0;
  uint8_t result = kCallInternalError;
  if (message_.ReadByte(kind)) {
    if (kind == kReply) return kCallSuccess;
    uint8_t code = 0;
    if (kind == kFailure && message_.ReadByte(code)) result = code;
  }
  Release();
  return result;
}

uint8_t OutgoingCall::Finish() {
  uint8_t result = message_.ConsumedExactly() ? kCallSuccess : kCallSignatureMismatch;
  Release();
  return result;
}

void OutgoingCall::Release() {
  if (transport_) {
    RingChannel& ch = transport_->Channel(channel_);
    if (readingReply_) {
      ch.incomingReplies.Release();
    } else {
      ch.outgoingCalls.Abandon();
    }
  }
  readingReply_ = false;
  message_.Clear();
  if (lock_.owns_lock()) lock_.unlock();
  lock_ = std::unique_lock<std::mutex>();
  transport_.reset();
  channel_ = -1;
}

}  // namespace IPC
