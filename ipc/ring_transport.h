#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ipc/ring_channel.h"
#include "ipc/ring_set_description.h"
#include "ipc/transport_listener.h"
#include "platform/ipc/event.h"
#include "platform/ipc/peer_watch.h"
#include "platform/ipc/shared_memory.h"
#include "platform/unique_fd.h"
#include "platform/ipc/wait_dispatcher.h"

namespace IPC {

// One connection's rings: 1 to 3 channels, each with four rings in one shared mapping
// (ring size × channels × 4 bytes). Channel c occupies the four quarters from c × 4 × size,
// from the creator's side: outgoing calls, outgoing replies, incoming calls, incoming replies;
// the opening side sees the same memory with the roles swapped.
//
// Lifecycle: new → Create or Open → Start (dispatcher waits armed) → disconnected (link event,
// peer exit, corrupt ring, Disconnect or Shutdown) → destroyed. Never reconnected.
// Held by shared ownership: an outgoing call keeps the transport it runs on alive.
class RingTransport {
 public:
  explicit RingTransport(TransportListener* listener);
  ~RingTransport();
  RingTransport(const RingTransport&) = delete;
  RingTransport& operator=(const RingTransport&) = delete;

  // Builds the rings for `peerPid` (which must exist: its exit ends the link). On success `out`
  // describes them and `fdsToSend` lists the descriptors in the description's handle order; they
  // stay owned by the transport.
  bool Create(int32_t channelCount, int32_t ringSize, uint32_t peerPid, RingSetDescription& out,
              std::vector<Platform::NativeHandle>& fdsToSend);
  // Maps the rings another process described. Every handle index is checked against `received`
  // (each descriptor used once), every event must be an eventfd, the mapping must have exactly
  // the described size and its seals. The creator must be `peerPid`.
  bool Open(const RingSetDescription& description, std::vector<Platform::UniqueFd>& received,
            uint32_t peerPid);
  // Arms the dispatcher waits; a second call does nothing.
  bool Start();
  // The connection attempt failed: disconnected without a notification. If rings were built,
  // the link event is set so the peer lets go of them too.
  void MarkFailed();
  // Ends the link (first caller only): sets the disconnect event and submits the notification.
  void Disconnect();
  // Disconnect, then wait for the notification to finish (unless on its own thread).
  void Shutdown();

  bool Connected() const { return connected_; }
  bool IsDisconnected() const { return disconnected_.load(std::memory_order_acquire); }
  bool Creator() const { return creator_; }
  uint32_t PeerProcessId() const { return peerPid_; }
  int32_t ChannelCount() const { return channelCount_; }
  int32_t RingSize() const { return ringSize_; }
  Platform::NativeHandle DisconnectFd() const { return disconnectEvent_.Fd(); }
  RingChannel& Channel(int32_t index) { return *channels_[static_cast<size_t>(index)]; }
  // Replies found in a reply ring when a call began: answers to nothing, dropped.
  void CountUnsolicitedReply() { unsolicitedReplies_.fetch_add(1, std::memory_order_relaxed); }
  uint64_t UnsolicitedReplies() const { return unsolicitedReplies_.load(std::memory_order_relaxed); }

 private:
  bool Prepare(int32_t channelCount, int32_t ringSize, uint32_t peerPid);
  bool HandleIncomingCalls(int32_t channel);
  void HandleOneCall(int32_t channel, const uint8_t* data, int32_t length);
  void DisconnectWork();

  TransportListener* listener_;
  bool connected_ = false;
  bool creator_ = false;
  uint32_t peerPid_ = 0;
  // Set once by compare-and-swap (any dispatcher thread, a caller, the owner); read everywhere.
  std::atomic<bool> disconnected_{false};
  // Added to by callers on any channel, read by the owner: a statistic, so relaxed.
  std::atomic<uint64_t> unsolicitedReplies_{0};
  Platform::Event disconnectEvent_;  // manual-reset: set once, never consumed
  Platform::Event linkEvent_;
  Platform::PeerWatch peer_;
  Platform::SharedMemory mapping_;
  std::vector<std::unique_ptr<RingChannel>> channels_;
  int32_t channelCount_ = 0;
  int32_t ringSize_ = 0;
  bool started_ = false;
  // Last member: destroyed first, so no callback outlives the rings it reads.
  Platform::WaitDispatcher dispatcher_;
};

}  // namespace IPC
