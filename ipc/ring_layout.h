#pragma once

#include <cstdint>

namespace IPC {

// Layout of one ring in the shared mapping (every field unsigned 32-bit little-endian):
//   offset   0: write index, the slot where the next fragment starts (written by the writer only)
//   offset 128: read index, the first slot not yet released (written by the reader only)
//   offset 256: the slots, 128 bytes each, N = (ring size - 256) / 128
// The ring is empty when the indices are equal; the writer never fills the slot just before the
// read index. A message occupies one or more fragments; a fragment is one or more consecutive
// slots that never wrap past slot N - 1 and starts with a 16-byte header:
//   {slot count >= 1, message sequence number, payload offset in the message, total length}.
namespace RingLayout {

constexpr int32_t kChannelCount = 3;
constexpr int32_t kRingSize = 0x40000;
constexpr int32_t kMinDescribedRingSize = 256;
constexpr int32_t kMaxRingSize = 0x100000;
constexpr int32_t kMinRingSize = 512;  // smaller rings are refused when a ring is built
constexpr uint32_t kHeaderSize = 256;
constexpr uint32_t kWriteIndexOffset = 0;
constexpr uint32_t kReadIndexOffset = 128;
constexpr uint32_t kSlotSize = 128;
constexpr uint32_t kSlotHeaderSize = 16;
constexpr uint32_t kOneSlotPayload = kSlotSize - kSlotHeaderSize;  // 112
constexpr uint32_t kMaxMessageSize = 0x40000000;

struct FragmentHeader {
  uint32_t slotCount;
  uint32_t sequence;
  uint32_t offset;
  uint32_t total;
};
static_assert(sizeof(FragmentHeader) == kSlotHeaderSize);

// Slots a message of `length` bytes takes when written in one piece.
constexpr uint32_t SlotsFor(uint32_t length) {
  return length <= kOneSlotPayload ? 1 : (length + kSlotHeaderSize + kSlotSize - 1) / kSlotSize;
}

}  // namespace RingLayout
}  // namespace IPC
