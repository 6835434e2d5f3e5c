#include "ipc/ring_transport.h"

#include "ipc/message_buffer.h"
#include "ipc/ring_layout.h"
#include "platform/ipc/endpoint_socket.h"

namespace IPC {

// Windows gave every event and the mapping a security descriptor that admits one app-container
// SID. Linux has no such object security: the descriptors exist only in this process and in the
// peer that receives them over the connected endpoint, which is access control enough.

RingTransport::RingTransport(TransportListener* listener) : listener_(listener) {}

RingTransport::~RingTransport() {
  if (connected_) Shutdown();
  dispatcher_.Close();
  dispatcher_.WaitForWork();
}

bool RingTransport::Prepare(int32_t channelCount, int32_t ringSize, uint32_t peerPid) {
  if (connected_ || !channels_.empty() || disconnected_.load()) return false;
  if (channelCount < 1 || channelCount > RingSetDescription::kMaxChannels) return false;
  if (ringSize < RingLayout::kMinDescribedRingSize || ringSize > RingLayout::kMaxRingSize) return false;
  if (peerPid == 0) return false;
  if (!disconnectEvent_.Valid() && !Platform::Event::Create(disconnectEvent_)) return false;
  if (!Platform::PeerWatch::Open(peerPid, peer_)) return false;
  channelCount_ = channelCount;
  ringSize_ = ringSize;
  peerPid_ = peerPid;
  for (int32_t c = 0; c < channelCount; ++c) {
    channels_.push_back(std::make_unique<RingChannel>());
    channels_.back()->outgoingCalls.SetCancelFlag(&disconnected_);
    channels_.back()->outgoingReplies.SetCancelFlag(&disconnected_);
  }
  return true;
}

bool RingTransport::Create(int32_t channelCount, int32_t ringSize, uint32_t peerPid,
                           RingSetDescription& out, std::vector<Platform::NativeHandle>& fdsToSend) {
  fdsToSend.clear();
  if (!Prepare(channelCount, ringSize, peerPid)) return false;
  if (!Platform::Event::Create(linkEvent_)) return false;
  const size_t size = static_cast<size_t>(ringSize);
  if (!Platform::SharedMemory::Create(size * static_cast<size_t>(channelCount) * 4, mapping_)) return false;

  out = RingSetDescription{};
  out.channelCount = channelCount;
  out.ringSize = ringSize;
  out.creatorProcessId = Platform::CurrentProcessId();
  auto handle = [&fdsToSend](Platform::NativeHandle fd) {
    fdsToSend.push_back(fd);
    return static_cast<uint64_t>(fdsToSend.size() - 1);
  };
  for (int32_t c = 0; c < channelCount; ++c) {
    RingChannel& ch = *channels_[static_cast<size_t>(c)];
    uint8_t* base = mapping_.Data() + static_cast<size_t>(c) * 4 * size;
    RingCommon* rings[4] = {&ch.outgoingCalls, &ch.outgoingReplies, &ch.incomingCalls, &ch.incomingReplies};
    for (int q = 0; q < 4; ++q) {
      Platform::Event dataWritten, spaceFreed;
      if (!Platform::Event::Create(dataWritten) || !Platform::Event::Create(spaceFreed)) return false;
      if (!rings[q]->Attach(base + q * size, size, std::move(dataWritten), std::move(spaceFreed))) return false;
    }
  }
  // Handle order on the wire: per channel A (incoming calls), B (incoming replies), C (outgoing
  // calls), D (outgoing replies), each data-written then space-freed.
  auto pair = [&handle](const RingCommon& ring) {
    RingEventPair p;
    p.dataWritten = handle(ring.DataWrittenFd());
    p.spaceFreed = handle(ring.SpaceFreedFd());
    return p;
  };
  for (int32_t c = 0; c < channelCount; ++c) {
    RingChannel& ch = *channels_[static_cast<size_t>(c)];
    out.incomingCalls[c] = pair(ch.incomingCalls);
    out.incomingReplies[c] = pair(ch.incomingReplies);
    out.outgoingCalls[c] = pair(ch.outgoingCalls);
    out.outgoingReplies[c] = pair(ch.outgoingReplies);
  }
  out.mapping = handle(mapping_.Fd());
  out.linkEvent = handle(linkEvent_.Fd());
  creator_ = true;
  connected_ = true;
  return true;
}

bool RingTransport::Open(const RingSetDescription& description, std::vector<Platform::UniqueFd>& received,
                         uint32_t peerPid) {
  if (!description.Valid() || description.creatorProcessId != peerPid) return false;
  if (!Prepare(description.channelCount, description.ringSize, peerPid)) return false;
  // Takes the descriptor a handle value names; each may be taken once, and only as what it is.
  using Kind = Platform::EndpointSocket::HandleKind;
  auto take = [&received](uint64_t handle, Kind kind) {
    return Platform::EndpointSocket::TakeOver(handle, kind, received);
  };
  auto takeEvent = [&take](uint64_t handle, Platform::Event& out) {
    return Platform::Event::Adopt(take(handle, Kind::Event), out);
  };
  if (!takeEvent(description.linkEvent, linkEvent_)) return false;
  const size_t size = static_cast<size_t>(description.ringSize);
  if (!Platform::SharedMemory::Open(take(description.mapping, Kind::SharedMemory), size * static_cast<size_t>(channelCount_) * 4,
                                    mapping_)) {
    return false;
  }
  for (int32_t c = 0; c < channelCount_; ++c) {
    RingChannel& ch = *channels_[static_cast<size_t>(c)];
    uint8_t* base = mapping_.Data() + static_cast<size_t>(c) * 4 * size;
    struct Binding {
      RingCommon* ring;
      const RingEventPair& pair;
      size_t quarter;
    } bindings[4] = {
        {&ch.incomingCalls, description.outgoingCalls[c], 0},    // C: the creator's outgoing calls
        {&ch.incomingReplies, description.outgoingReplies[c], 1},  // D
        {&ch.outgoingCalls, description.incomingCalls[c], 2},    // A: the creator's incoming calls
        {&ch.outgoingReplies, description.incomingReplies[c], 3},  // B
    };
    for (const Binding& b : bindings) {
      Platform::Event dataWritten, spaceFreed;
      if (!takeEvent(b.pair.dataWritten, dataWritten) || !takeEvent(b.pair.spaceFreed, spaceFreed)) return false;
      if (!b.ring->Attach(base + b.quarter * size, size, std::move(dataWritten), std::move(spaceFreed))) {
        return false;
      }
    }
  }
  creator_ = false;
  connected_ = true;
  return true;
}

bool RingTransport::Start() {
  if (!connected_ || IsDisconnected()) return false;
  if (started_) return true;
  for (int32_t c = 0; c < channelCount_; ++c) {
    if (!dispatcher_.Add(Channel(c).incomingCalls.DataWrittenFd(), [this, c] { return HandleIncomingCalls(c); })) {
      return false;
    }
  }
  auto end = [this] {
    Disconnect();
    return false;
  };
  if (!dispatcher_.Add(linkEvent_.Fd(), end) || !dispatcher_.Add(peer_.Fd(), end)) return false;
  started_ = true;
  return dispatcher_.Start();
}

void RingTransport::MarkFailed() {
  bool expected = false;
  if (!disconnected_.compare_exchange_strong(expected, true)) return;
  if (disconnectEvent_.Valid()) disconnectEvent_.Set();
  if (linkEvent_.Valid()) linkEvent_.Set();
  connected_ = false;
}

void RingTransport::Disconnect() {
  bool expected = false;
  if (!disconnected_.compare_exchange_strong(expected, true)) return;
  if (disconnectEvent_.Valid()) disconnectEvent_.Set();
  dispatcher_.Submit([this] { DisconnectWork(); });
}

void RingTransport::DisconnectWork() {
  dispatcher_.Close();
  // Only after our own waits are gone, or our link wait would swallow the signal meant for the peer.
  if (linkEvent_.Valid()) linkEvent_.Set();
  // Last step: the listener may drop the last reference to this transport's owner.
  if (listener_ != nullptr) listener_->Disconnected();
}

void RingTransport::Shutdown() {
  Disconnect();
  dispatcher_.WaitForWork();
}

bool RingTransport::HandleIncomingCalls(int32_t channel) {
  if (IsDisconnected()) return false;
  RingChannel& ch = Channel(channel);
  // Reset before draining: a message published after this point sets the event again.
  Platform::Event::ConsumeFd(ch.incomingCalls.DataWrittenFd());
  for (;;) {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    RingReader::Result r = ch.incomingCalls.Read(data, length);
    if (r == RingReader::Result::Empty) {
      // Hand the slots back first: the writer may be waiting for them.
      ch.incomingCalls.Release();
      if (ch.callSpin.Spin([this, &ch] { return ch.incomingCalls.HasData() || IsDisconnected(); }) &&
          !IsDisconnected()) {
        continue;
      }
      break;
    }
    if (r == RingReader::Result::Corrupt) {
      Disconnect();
      return false;
    }
    HandleOneCall(channel, data, length);
    if (IsDisconnected()) break;
  }
  ch.incomingCalls.Release();
  return !IsDisconnected();
}

void RingTransport::HandleOneCall(int32_t channel, const uint8_t* data, int32_t length) {
  enum : uint8_t { kCall = 0, kReply = 1, kCallNoReply = 2, kFailure = 3 };
  RingChannel& ch = Channel(channel);
  MessageBuffer request;
  request.StartRead(data, length);
  uint8_t kind = 0xff;
  const bool kindRead = request.ReadByte(kind);
  if (kindRead && kind == kCallNoReply) {
    MessageBuffer none;
    none.Clear();
    if (listener_ != nullptr) listener_->IncomingCall(channel, request, none);
    return;
  }
  std::lock_guard<std::mutex> lock(ch.replyLock);
  MessageBuffer reply;
  if (!ch.outgoingReplies.Begin(reply, DisconnectFd())) {
    if (!IsDisconnected()) Disconnect();  // a corrupt read index: the ring cannot carry replies
    return;
  }
  reply.WriteByte(kReply);
  if (kindRead && kind == kCall) {
    uint8_t code = listener_ != nullptr ? listener_->IncomingCall(channel, request, reply) : 3;
    // A reply that could not be encoded would otherwise leave the caller waiting for ever.
    if (code == 0 && reply.Failed()) code = 2;
    if (code != 0) {
      reply.Truncate(1);
      reply.WriteByte(kFailure);
      reply.WriteByte(code);
    }
  }
  // Any other kind gets an empty success reply and is not dispatched.
  if (!ch.outgoingReplies.Commit(reply, DisconnectFd()) && !IsDisconnected()) Disconnect();
}

}  // namespace IPC
