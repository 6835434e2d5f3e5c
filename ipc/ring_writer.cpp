#include "ipc/ring_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ipc/ring_layout.h"
#include "platform/clock.h"

namespace IPC {

using namespace RingLayout;


int32_t RingWriter::FreeRun() {
  if (broken_) return -1;
  cachedRead_ = LoadIndex(kReadIndexOffset);
  if (cachedRead_ >= slotCount_) {
    broken_ = true;
    return -1;
  }
  if (write_ < cachedRead_) return static_cast<int32_t>(cachedRead_ - 1 - write_);
  return static_cast<int32_t>(slotCount_ - write_ - (cachedRead_ == 0 ? 1 : 0));
}

int32_t RingWriter::WaitForSpace(Platform::NativeHandle cancelFd, long long deadlineMs) {
  timedOut_ = false;
  for (;;) {
    int32_t run = FreeRun();
    if (run != 0) return run;  // positive, or -1 for a corrupt read index
    if (cancelFd < 0 || !spaceFreed_.Valid() || Cancelled()) return 0;
    int timeoutMs = -1;
    if (deadlineMs >= 0) {
      const long long left = deadlineMs - Platform::MonotonicMilliseconds();
      if (left <= 0) {
        timedOut_ = true;
        return 0;
      }
      timeoutMs = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    if (spin_.Spin([this] { return FreeRun() != 0 || Cancelled(); })) continue;
    Platform::NativeHandle fds[2] = {spaceFreed_.Fd(), cancelFd};
    const int woken = Platform::WaitAny(fds, timeoutMs);
    if (woken == -1) continue;  // the deadline: checked above, after one more look at the index
    if (woken != 0) return 0;
    spaceFreed_.Consume();
  }
}

bool RingWriter::Begin(MessageBuffer& message, Platform::NativeHandle cancelFd, bool typed, long long deadlineMs) {
  // The owners check their disconnected flag before beginning; the cancel descriptor only ends waits.
  int32_t run = WaitForSpace(cancelFd, deadlineMs);
  if (run <= 0) return false;
  run_ = static_cast<uint32_t>(run);
  writing_ = true;
  message.StartWrite(Slot(write_) + kSlotHeaderSize, static_cast<int32_t>(run_ * kSlotSize - kSlotHeaderSize),
                     typed);
  message.LendBlock(std::move(staging_), stagingSize_);
  stagingSize_ = 0;
  return true;
}

void RingWriter::WriteFragment(uint32_t slots, uint32_t offset, uint32_t total, uint32_t sequence) {
  uint8_t* slot = Slot(write_);
  FragmentHeader header{slots, sequence, offset, total};
  std::memcpy(slot, &header, sizeof header);
  Advance(slots);
}

void RingWriter::Advance(uint32_t slots) {
  write_ += slots;
  if (write_ >= slotCount_) write_ = 0;
  PublishIndex(kWriteIndexOffset, write_);
  publishedWrite_ = write_;
  if (dataWritten_.Valid()) dataWritten_.Set();
}

bool RingWriter::Commit(MessageBuffer& message, Platform::NativeHandle cancelFd, long long deadlineMs) {
  if (!writing_) return false;
  if (message.Failed() || !message.Writing() || message.Position() < 1) {
    writing_ = false;
    return false;
  }
  const auto total = static_cast<uint32_t>(message.EncodedLength());
  if (!message.OnHeap() && !message.HasReferences()) {
    WriteFragment(SlotsFor(total), 0, total, sequence_++);
    KeepStaging(message);
    writing_ = false;
    return true;
  }
  // The message in pieces: its own bytes (on the heap, or still in the ring where the fragments
  // are about to go, in which case they are moved out first) and the strings it refers to.
  std::vector<uint8_t> ownBytes;
  if (!message.OnHeap()) ownBytes.assign(message.Data(), message.Data() + message.Position());
  message.Pieces(pieces_);
  if (!ownBytes.empty()) {
    // Own bytes are the pieces that are not references: remap them onto the copy.
    const uint8_t* ringStart = message.Data();
    for (MessageBuffer::Piece& piece : pieces_) {
      if (piece.data >= ringStart && piece.data < ringStart + message.Position()) {
        piece.data = ownBytes.data() + (piece.data - ringStart);
      }
    }
  }
  size_t pieceIndex = 0;
  int32_t pieceOffset = 0;
  const uint32_t sequence = sequence_++;
  uint32_t offset = 0;
  while (offset < total) {
    int32_t run = WaitForSpace(cancelFd, deadlineMs);
    if (run <= 0) {
      writing_ = false;
      return false;
    }
    // The rest of the message, the free run or kStreamedFragmentSize, whichever is least; each
    // fragment is published as soon as it is written, so the reader copies it out while the next
    // one is filled.
    const uint32_t remaining = total - offset;
    const uint32_t slots = std::min({static_cast<uint32_t>(run), SlotsFor(remaining), kStreamedFragmentSize / kSlotSize});
    const uint32_t bytes = std::min(remaining, slots * kSlotSize - kSlotHeaderSize);
    uint8_t* to = Slot(write_) + kSlotHeaderSize;
    for (uint32_t copied = 0; copied < bytes;) {
      const MessageBuffer::Piece& piece = pieces_[pieceIndex];
      const uint32_t n = std::min<uint32_t>(bytes - copied, static_cast<uint32_t>(piece.size - pieceOffset));
      std::memcpy(to + copied, piece.data + pieceOffset, n);
      copied += n;
      pieceOffset += static_cast<int32_t>(n);
      if (pieceOffset == piece.size) {
        ++pieceIndex;
        pieceOffset = 0;
      }
    }
    WriteFragment(slots, offset, total, sequence);
    offset += bytes;
  }
  KeepStaging(message);
  writing_ = false;
  return true;
}

void RingWriter::KeepStaging(MessageBuffer& message) {
  // Keep a block of moderate size for the next large message; let a huge one go.
  constexpr int32_t kKeptStaging = 8 << 20;
  int32_t size = 0;
  std::unique_ptr<uint8_t[]> block = message.ReclaimBlock(size);
  if (block != nullptr && size <= kKeptStaging) {
    staging_ = std::move(block);
    stagingSize_ = size;
  }
}

void RingWriter::PositionForTest(uint32_t index) {
  write_ = publishedWrite_ = index % slotCount_;
  PublishIndex(kWriteIndexOffset, write_);
}

}  // namespace IPC
