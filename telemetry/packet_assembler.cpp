/*
 * Stages socket bytes in one fixed buffer between begin_ and end_ and hands out whole packets as
 * pointers into it. FreeSpace compacts the buffer before each read, Commit extends the staged
 * range, and Next checks a header and takes one packet.
 */
#include "telemetry/packet_assembler.h"

#include <algorithm>
#include <cstring>

namespace VLM::Telemetry {

bool IsValidPacketHeader(uint64_t totalLength, uint64_t recordCount) {
  // The count test runs first, so the multiply only sees counts up to kMaxRecordsPerPacket. 128
  // records give 16 + 14336 = 14352 bytes and fit; 129 records give 14464 and are refused.
  return recordCount <= kMaxRecordsPerPacket &&
         totalLength == kPacketHeaderSize + kRecordSize * recordCount &&
         totalLength <= kStagingCapacity;
}

void PacketAssembler::Reset() {
  begin_ = 0;
  end_ = 0;
}

std::span<unsigned char> PacketAssembler::FreeSpace() {
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  return {buffer_ + end_, kStagingCapacity - end_};
}

void PacketAssembler::Commit(size_t bytes) { end_ += std::min(bytes, kStagingCapacity - end_); }

PacketAssembler::Status PacketAssembler::Next(Packet& out) {
  if (Staged() < kPacketHeaderSize) {
    return Status::kNeedMore;
  }
  uint64_t totalLength = 0;
  uint64_t recordCount = 0;
  std::memcpy(&totalLength, buffer_ + begin_, sizeof totalLength);
  std::memcpy(&recordCount, buffer_ + begin_ + 8, sizeof recordCount);
  if (!IsValidPacketHeader(totalLength, recordCount)) {
    return Status::kMalformed;
  }
  if (Staged() < totalLength) {
    return Status::kNeedMore;
  }
  out.records = buffer_ + begin_ + kPacketHeaderSize;
  out.count = static_cast<size_t>(recordCount);
  begin_ += static_cast<size_t>(totalLength);
  return Status::kPacket;
}

}  // namespace VLM::Telemetry
