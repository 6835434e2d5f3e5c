#pragma once

#include <cstdint>
#include <memory>

#include "ipc/ring_common.h"

namespace IPC {

// The consuming side of one ring. A message that arrived in one fragment is returned in place;
// a fragmented one is reassembled into a buffer owned by the reader, which grows with the bytes
// that actually arrive (never to a length a peer merely claims) and never shrinks.
//
// Every value read from the ring is checked before use: a write index past the last slot, a
// fragment that is empty, runs past the ring's end or past the published write index, carries an
// unexpected sequence number, offset or total, makes the ring Corrupt for good. Nothing is ever
// read outside the ring's slots.
//
// Restricted thread-safety: one thread at a time (the channel's callback or the caller holding
// the channel's call lock).
class RingReader : public RingCommon {
 public:
  enum class Result { Message, Empty, Corrupt };

  // The next whole message. On Message, data/length stay valid until Release() or the next
  // Read(). Empty when no whole message has been published yet. Fragments copied into the
  // reassembly buffer are released at once, so a writer can go on with a message larger than
  // the ring while this side copies.
  Result Read(const uint8_t*& data, int32_t& length);

  // Publishes the slots consumed so far and wakes the writer; does nothing when none were.
  void Release();

  bool Broken() const { return broken_; }
  // The writer has published something not read yet (or a corrupt index): worth a Read().
  bool HasData() const;
  // Some fragments of a message have been taken, the rest has not arrived yet.
  bool Assembling() const { return assembling_; }
  uint32_t ReadIndex() const { return read_; }
  uint32_t BufferCapacity() const { return bufferCapacity_; }
  // Tests: starts reading at `index` as if earlier messages had been read and released.
  void PositionForTest(uint32_t index);

 private:
  Result Fail() {
    broken_ = true;
    return Result::Corrupt;
  }
  bool GrowBuffer(uint32_t needed, uint32_t total);

  bool broken_ = false;
  uint32_t read_ = 0;
  uint32_t cachedWrite_ = 0;
  uint32_t publishedRead_ = 0;
  bool assembling_ = false;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t bufferCapacity_ = 0;
  uint32_t total_ = 0;
  uint32_t received_ = 0;
  uint32_t expectedSequence_ = 0;
};

}  // namespace IPC
