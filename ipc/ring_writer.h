#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ipc/message_buffer.h"
#include "ipc/ring_common.h"
#include "platform/ipc/adaptive_spin.h"

namespace IPC {

// The producing side of one ring. A message that fits the free run of slots is encoded straight
// into the ring; one that outgrows it is copied out in fragments, waiting for space between them.
//
// Restricted thread-safety: one thread at a time (the owner's per-ring lock serialises messages).
class RingWriter : public RingCommon {
 public:
  // Size of each fragment (header included: 32,752 bytes of payload) of a message that does not go
  // out in one piece: small enough that the reader copies one fragment out while the next is
  // written, large enough that the wake-ups per MiB stay few. Tuned with bench/ipc (64 KiB and
  // more let writer and reader take turns again). A whole number of slots: every fragment but
  // the last is full, as the reader expects.
  static constexpr uint32_t kStreamedFragmentSize = 32 << 10;

  // A flag that turns true together with the cancel descriptor (the transport's disconnected
  // flag), so that the spin before a wait for space ends as soon as the wait would. Optional.
  void SetCancelFlag(const std::atomic<bool>* cancelled) { cancelled_ = cancelled; }

  // Waits for space (until `cancelFd` turns readable, when it is >= 0; < 0 never waits; and no
  // later than `deadlineMs` on the monotonic millisecond clock, when it is >= 0), then starts
  // `message` in encode mode over the free run (typed or not). False when cancelled, past the
  // deadline (TimedOut() then says so) or when the ring's read index is out of range (a corrupt
  // peer: Broken() from then on).
  bool Begin(MessageBuffer& message, Platform::NativeHandle cancelFd, bool typed = false, long long deadlineMs = -1);
  // Publishes the message begun with Begin. False when the message failed to encode, or when a
  // later fragment could not get space in time (the rest of the message is then abandoned).
  bool Commit(MessageBuffer& message, Platform::NativeHandle cancelFd, long long deadlineMs = -1);
  // Drops the message begun with Begin without publishing anything.
  void Abandon() { writing_ = false; }

  // Free run in slots without waiting: 0 when the ring is full, -1 when the read index is corrupt.
  int32_t FreeRun();
  uint32_t WriteIndex() const { return write_; }
  // The last Begin or Commit failed because its deadline passed while it waited for space.
  bool TimedOut() const { return timedOut_; }
  // A read index out of range was seen: the ring cannot be written any more.
  bool Broken() const { return broken_; }
  // Tests: starts writing at `index` as if earlier messages had been written and read.
  void PositionForTest(uint32_t index);

 private:
  // The free run (> 0), 0 when cancelled or out of time, -1 for a corrupt read index.
  int32_t WaitForSpace(Platform::NativeHandle cancelFd, long long deadlineMs);
  // Writes the header of the fragment whose payload is in place at the write index, publishes it.
  void WriteFragment(uint32_t slots, uint32_t offset, uint32_t total, uint32_t sequence);
  void Advance(uint32_t slots);
  void KeepStaging(MessageBuffer& message);

  bool Cancelled() const { return cancelled_ != nullptr && cancelled_->load(std::memory_order_acquire); }

  const std::atomic<bool>* cancelled_ = nullptr;
  Platform::AdaptiveSpin spin_;
  bool writing_ = false;
  bool timedOut_ = false;
  bool broken_ = false;
  uint32_t cachedRead_ = 0;
  uint32_t write_ = 0;
  uint32_t publishedWrite_ = 0;
  uint32_t run_ = 0;
  uint32_t sequence_ = 0;
  // The heap block of the last message that outgrew the ring, lent to the next one.
  std::unique_ptr<uint8_t[]> staging_;
  int32_t stagingSize_ = 0;
  std::vector<MessageBuffer::Piece> pieces_;  // kept to avoid an allocation per large message
};

}  // namespace IPC
