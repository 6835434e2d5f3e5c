#pragma once

#include <cstddef>
#include <cstdint>

#include "ipc/ring_layout.h"
#include "platform/ipc/event.h"

namespace IPC {

// What a ring's writer and reader share: the ring's place in the mapping and its two events
// (data written: writer → reader; space freed: reader → writer). The indices in the ring header
// are the only memory both processes change; they are accessed through std::atomic_ref only.
class RingCommon {
 public:
  RingCommon() = default;
  virtual ~RingCommon();
  RingCommon(const RingCommon&) = delete;
  RingCommon& operator=(const RingCommon&) = delete;

  // Binds the ring to `size` bytes at `base`. Refused for a null base, a size under 512 bytes or
  // one that is not a whole number of slots. The events may be invalid (no wake-ups; tests).
  bool Attach(uint8_t* base, size_t size, Platform::Event dataWritten, Platform::Event spaceFreed);

  uint32_t SlotCount() const { return slotCount_; }
  Platform::NativeHandle DataWrittenFd() const { return dataWritten_.Fd(); }
  Platform::NativeHandle SpaceFreedFd() const { return spaceFreed_.Fd(); }

 protected:
  uint32_t LoadIndex(uint32_t offset) const;
  void PublishIndex(uint32_t offset, uint32_t value);
  uint8_t* Slot(uint32_t index) const { return slots_ + size_t{index} * RingLayout::kSlotSize; }

  Platform::Event dataWritten_;
  Platform::Event spaceFreed_;
  uint8_t* header_ = nullptr;
  uint8_t* slots_ = nullptr;
  uint32_t slotCount_ = 0;
};

}  // namespace IPC
