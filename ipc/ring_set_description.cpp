/*
 * Writes a RingSetDescription into a MessageBuffer as a flat run of 64-bit integers and reads it
 * back, and rewrites its handle values through a name table. Encode and Decode keep the same
 * order: creator id, channel count, ring size, then for each channel the data-written and
 * space-freed values of the A, B, C and D pairs, then the mapping and the link event. Decode
 * checks the three header numbers with Valid before reading any channel, so the channel loop never
 * indexes past kMaxChannels.
 */
#include "ipc/ring_set_description.h"

#include "ipc/ring_layout.h"

namespace IPC {

namespace {

// Handles travel as signed 64-bit numbers and are converted back bit for bit, so -1 on the wire
// reads as 0xFFFFFFFFFFFFFFFF.
bool ReadHandle(MessageBuffer& buffer, uint64_t& out) {
  int64_t value = 0;
  if (!buffer.ReadInt64(value)) return false;
  out = static_cast<uint64_t>(value);
  return true;
}

}  // namespace

bool RingSetDescription::Valid() const {
  return channelCount >= 1 && channelCount <= kMaxChannels &&
         ringSize >= RingLayout::kMinDescribedRingSize && ringSize <= RingLayout::kMaxRingSize &&
         creatorProcessId != 0;
}

bool RingSetDescription::Encode(MessageBuffer& buffer) const {
  // Refusing here keeps Encode from writing anything the peer's Decode would reject through the
  // same Valid check.
  if (!Valid()) {
    buffer.MarkFailed();
    return false;
  }
  bool ok = buffer.WriteInt64(int64_t{creatorProcessId}) && buffer.WriteInt64(channelCount) &&
            buffer.WriteInt64(ringSize);
  // With ok in the loop condition, encoding stops at the first failed write.
  for (int32_t c = 0; ok && c < channelCount; ++c) {
    for (const RingEventPair* pair : {&incomingCalls[c], &incomingReplies[c], &outgoingCalls[c],
                                      &outgoingReplies[c]}) {
      ok = ok && buffer.WriteInt64(static_cast<int64_t>(pair->dataWritten)) &&
           buffer.WriteInt64(static_cast<int64_t>(pair->spaceFreed));
    }
  }
  return ok && buffer.WriteInt64(static_cast<int64_t>(mapping)) &&
         buffer.WriteInt64(static_cast<int64_t>(linkEvent));
}

bool RingSetDescription::Decode(MessageBuffer& buffer) {
  int64_t pid = 0, count = 0, size = 0;
  if (!buffer.ReadInt64(pid) || !buffer.ReadInt64(count) || !buffer.ReadInt64(size)) return false;
  // Each number is cut back to its field's 32 bits.
  creatorProcessId = static_cast<uint32_t>(pid);
  channelCount = static_cast<int32_t>(count);
  ringSize = static_cast<int32_t>(size);
  // Must come before the channel loop, because channelCount bounds the indexing of the fixed
  // three-entry arrays.
  if (!Valid()) {
    buffer.MarkFailed();
    return false;
  }
  for (int32_t c = 0; c < channelCount; ++c) {
    for (RingEventPair* pair : {&incomingCalls[c], &incomingReplies[c], &outgoingCalls[c],
                                &outgoingReplies[c]}) {
      // A short read returns false without MarkFailed and leaves the earlier channels already
      // filled in.
      if (!ReadHandle(buffer, pair->dataWritten) || !ReadHandle(buffer, pair->spaceFreed)) return false;
    }
  }
  return ReadHandle(buffer, mapping) && ReadHandle(buffer, linkEvent);
}

bool RingSetDescription::NameHandles(std::span<const uint64_t> names) {
  // Works on a copy so that a failure partway leaves this description unchanged; with 10 names,
  // value 3 becomes names[3] but value 10 fails.
  RingSetDescription named = *this;
  bool ok = true;
  auto name = [&names, &ok](uint64_t& value) {
    if (value >= names.size()) {
      ok = false;
      return;
    }
    value = names[static_cast<size_t>(value)];
  };
  // The kMaxChannels bound keeps the array indexing in range even when channelCount was never
  // validated.
  for (int32_t c = 0; c < channelCount && c < kMaxChannels; ++c) {
    for (RingEventPair* pair : {&named.incomingCalls[c], &named.incomingReplies[c], &named.outgoingCalls[c],
                                &named.outgoingReplies[c]}) {
      name(pair->dataWritten);
      name(pair->spaceFreed);
    }
  }
  name(named.mapping);
  name(named.linkEvent);
  if (ok) *this = named;
  return ok;
}

}  // namespace IPC
