#include "ipc/ring_common.h"

#include <atomic>

#include "ipc/ring_layout.h"

namespace IPC {

RingCommon::~RingCommon() = default;

bool RingCommon::Attach(uint8_t* base, size_t size, Platform::Event dataWritten,
                        Platform::Event spaceFreed) {
  if (base == nullptr || size < static_cast<size_t>(RingLayout::kMinRingSize) ||
      size % RingLayout::kSlotSize != 0 || size > static_cast<size_t>(RingLayout::kMaxRingSize) ||
      reinterpret_cast<uintptr_t>(base) % alignof(uint32_t) != 0) {
    return false;
  }
  dataWritten_ = std::move(dataWritten);
  spaceFreed_ = std::move(spaceFreed);
  header_ = base;
  slots_ = base + RingLayout::kHeaderSize;
  slotCount_ = static_cast<uint32_t>((size - RingLayout::kHeaderSize) / RingLayout::kSlotSize);
  return true;
}

uint32_t RingCommon::LoadIndex(uint32_t offset) const {
  // Acquire pairs with the peer's exchange in PublishIndex: the slots it filled (writer) or
  // finished reading (reader) before publishing are visible once the new index is seen.
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(header_ + offset))
      .load(std::memory_order_acquire);
}

void RingCommon::PublishIndex(uint32_t offset, uint32_t value) {
  // Sequentially consistent exchange, so the event Set() that follows cannot overtake it.
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(header_ + offset))
      .exchange(value, std::memory_order_seq_cst);
}

}  // namespace IPC
