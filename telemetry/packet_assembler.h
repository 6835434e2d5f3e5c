#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "telemetry/stream_constants.h"

namespace VLM::Telemetry {

// The receive thread's staging buffer: bytes come in as the socket hands them over, cut anywhere,
// and leave as whole packets. A packet is a 16-byte header (total length and record count, both
// unsigned 64-bit little-endian) followed by the records.
//
// A header is judged as soon as its 16 bytes are in: it is valid when the count is at most
// kMaxRecordsPerPacket, the total length is 16 + 112 x count, and the packet fits the staging
// buffer. A bad header is reported at once (the stream cannot be resynchronised after it), so a
// bogus length never leaves the receiver waiting for bytes that cannot fit.
//
//   PacketAssembler staging;
//   auto room = staging.FreeSpace();  size_t n = Read(room);  staging.Commit(n);
//   PacketAssembler::Packet p;
//   while (staging.Next(p) == PacketAssembler::Status::kPacket) Use(p.records, p.count);
class PacketAssembler {
 public:
  enum class Status {
    kNeedMore,   // no complete packet staged
    kPacket,     // the next packet was taken
    kMalformed,  // the staged header is invalid; nothing was taken
  };

  struct Packet {
    const unsigned char* records = nullptr;  // count x kRecordSize bytes, valid until FreeSpace
    size_t count = 0;
  };

  // Drops everything staged.
  void Reset();

  // The free part of the buffer, where the next read goes. Moves what is staged to the front first.
  // Never empty unless a malformed header is staged.
  std::span<unsigned char> FreeSpace();

  // Marks `bytes` of FreeSpace() as filled (clipped to the free room).
  void Commit(size_t bytes);

  Status Next(Packet& out);

  // Bytes staged and not yet taken: a partial packet when the stream ends here.
  size_t Staged() const { return end_ - begin_; }

 private:
  alignas(8) unsigned char buffer_[kStagingCapacity];
  size_t begin_ = 0;  // first byte not yet taken
  size_t end_ = 0;    // first free byte
};

// Whether a packet header (total length, record count) is acceptable, as described above.
bool IsValidPacketHeader(uint64_t totalLength, uint64_t recordCount);

}  // namespace VLM::Telemetry
