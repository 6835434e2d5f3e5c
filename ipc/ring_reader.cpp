/*
 * Pulls messages out of a shared ring. Read checks each fragment header against the published
 * write index, the ring's end and the expected sequence number. It returns single-fragment
 * messages in place and copies multi-fragment ones into a buffer that grows. Release publishes the
 * read index and signals the writer.
 */
#include "ipc/ring_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ipc/ring_layout.h"

namespace IPC {

using namespace RingLayout;

bool RingReader::GrowBuffer(uint32_t needed, uint32_t total) {
  if (needed <= bufferCapacity_) return true;
  // Doubling keeps reassembly linear; the cap at `total` keeps it at what the message needs.
  uint64_t grown = std::max<uint64_t>(needed, std::min<uint64_t>(total, uint64_t{bufferCapacity_} * 2));
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[grown]);
  if (!block) return false;
  if (received_ > 0) std::memcpy(block.get(), buffer_.get(), received_);
  buffer_ = std::move(block);
  bufferCapacity_ = static_cast<uint32_t>(grown);
  return true;
}

RingReader::Result RingReader::Read(const uint8_t*& data, int32_t& length) {
  data = nullptr;
  length = 0;
  if (broken_ || slotCount_ == 0) return Result::Corrupt;
  for (;;) {
    // Reloaded on every pass, so fragments published while a message is being assembled are picked
    // up in the same call.
    cachedWrite_ = LoadIndex(kWriteIndexOffset);
    if (cachedWrite_ >= slotCount_) return Fail();
    if (cachedWrite_ == read_) return Result::Empty;

    FragmentHeader h;
    std::memcpy(&h, Slot(read_), sizeof h);  // one copy: later scribbles cannot change what is checked
    // Fragments never wrap. One may run up to the write index when that lies ahead, else only to
    // the ring's end. For example, with 10 slots, read 8 and write 2, the limit is 10, so at most
    // 2 slots are allowed.
    const uint32_t limit = read_ < cachedWrite_ ? cachedWrite_ : slotCount_;
    if (h.slotCount == 0 || h.slotCount > limit - read_) return Fail();
    if (h.sequence != expectedSequence_ || h.total == 0 || h.total > kMaxMessageSize ||
        h.offset >= h.total) {
      return Fail();
    }
    const uint8_t* payload = Slot(read_) + kSlotHeaderSize;
    const uint32_t capacity = h.slotCount * kSlotSize - kSlotHeaderSize;
    // A fragment ending on the last slot wraps the next read position to slot 0.
    const uint32_t next = read_ + h.slotCount == slotCount_ ? 0 : read_ + h.slotCount;

    if (!assembling_) {
      if (h.offset != 0) return Fail();
      if (h.total <= capacity) {
        // The read index moves on but is not published, so the writer cannot reuse these slots
        // while the caller reads data in place.
        read_ = next;
        ++expectedSequence_;
        data = payload;
        length = static_cast<int32_t>(h.total);
        return Result::Message;
      }
      assembling_ = true;
      total_ = h.total;
      received_ = 0;
    } else if (h.total != total_ || h.offset != received_) {
      return Fail();
    }
    const uint32_t bytes = std::min(capacity, total_ - received_);
    if (!GrowBuffer(received_ + bytes, total_)) return Fail();
    std::memcpy(buffer_.get() + received_, payload, bytes);
    received_ += bytes;
    read_ = next;
    Release();
    if (received_ == total_) {
      assembling_ = false;
      ++expectedSequence_;
      data = buffer_.get();
      length = static_cast<int32_t>(total_);
      return Result::Message;
    }
  }
}

bool RingReader::HasData() const {
  return slotCount_ != 0 && LoadIndex(kWriteIndexOffset) != read_;
}

void RingReader::Release() {
  if (read_ == publishedRead_ || slotCount_ == 0) return;
  PublishIndex(kReadIndexOffset, read_);
  publishedRead_ = read_;
  if (spaceFreed_.Valid()) spaceFreed_.Set();
}

void RingReader::PositionForTest(uint32_t index) {
  read_ = publishedRead_ = index % slotCount_;
  PublishIndex(kReadIndexOffset, read_);
}

}  // namespace IPC
