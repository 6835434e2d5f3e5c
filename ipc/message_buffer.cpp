/*
 * Reads and writes the wire encoding: a leading typed-flag byte, then values that typed messages
 * prefix with a one-byte tag, integers as 8 little-endian bytes and strings as an integer length
 * followed by their bytes. Any failure sets a latch that makes later reads and writes fail, so
 * callers chain calls and check once. A writer grows into an owned block, may adopt one lent in
 * advance, and can record long strings as references that Pieces interleaves with its own bytes.
 */
#include "ipc/message_buffer.h"

#include <bit>
#include <cstring>
#include <new>

#include "ipc/function_key.h"

namespace IPC {

static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

void MessageBuffer::StartWrite(uint8_t* data, int32_t capacity, bool typed) {
  owned_.reset();
  ownedSize_ = 0;
  referenceThreshold_ = 0;
  references_.clear();
  referencedBytes_ = 0;
  writing_ = true;
  // With no usable block the buffer has no storage, so the flag byte below already goes through
  // Reserve and allocates.
  data_ = capacity > 0 ? data : nullptr;
  capacity_ = data_ != nullptr ? capacity : 0;
  position_ = 0;
  failed_ = false;
  typed_ = typed;
  // The flag byte is written untagged because position_ is still 0.
  WriteByte(typed ? 1 : 0);
}

void MessageBuffer::StartWrite(int32_t reserve, bool typed) {
  StartWrite(nullptr, 0, typed);
  // StartWrite(512) reserves 511 after the flag; needed 512 rounds up to a 1024-byte block.
  if (reserve > position_) Reserve(reserve - position_);
}

void MessageBuffer::StartRead(const uint8_t* data, int32_t length) {
  owned_.reset();
  ownedSize_ = 0;
  referenceThreshold_ = 0;
  references_.clear();
  referencedBytes_ = 0;
  writing_ = false;
  data_ = const_cast<uint8_t*>(data);
  capacity_ = data != nullptr && length > 0 ? length : 0;
  position_ = 0;
  failed_ = false;
  uint8_t flag = 0;
  bool ok = Take(&flag, 1);
  typed_ = ok && flag != 0;
}

void MessageBuffer::Clear() {
  owned_.reset();
  ownedSize_ = 0;
  referenceThreshold_ = 0;
  references_.clear();
  referencedBytes_ = 0;
  writing_ = false;
  data_ = nullptr;
  capacity_ = 0;
  position_ = 0;
  // A cleared buffer starts failed, so every read or write fails until the next Start call.
  failed_ = true;
  typed_ = false;
}

bool MessageBuffer::Reserve(int32_t more) {
  if (failed_ || !writing_ || more < 0) return failed_ = true, false;
  int64_t needed = int64_t{position_} + more;
  if (needed <= capacity_) return true;
  if (needed >= kMaxSize) return failed_ = true, false;
  // The block is the next power of two strictly above needed: needed 100 has bit_width 7 and gives
  // 128; needed 128 gives 256.
  int64_t grown = int64_t{1} << std::bit_width(static_cast<uint64_t>(needed));  // > needed
  // An owned block, such as one lent by LendBlock, is reused when big enough; otherwise a new one
  // replaces it.
  if (owned_ == nullptr || grown > ownedSize_) {
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(grown)]);
    if (!block) return failed_ = true, false;
    if (position_ > 0) std::memcpy(block.get(), data_, static_cast<size_t>(position_));
    owned_ = std::move(block);
    ownedSize_ = static_cast<int32_t>(grown);
  } else if (data_ != owned_.get() && position_ > 0) {
    std::memcpy(owned_.get(), data_, static_cast<size_t>(position_));  // into the lent block
  }
  data_ = owned_.get();
  capacity_ = static_cast<int32_t>(grown);
  return true;
}

bool MessageBuffer::Put(const void* bytes, int32_t count) {
  if (!Reserve(count)) return false;
  if (count > 0) std::memcpy(data_ + position_, bytes, static_cast<size_t>(count));
  position_ += count;
  return true;
}

bool MessageBuffer::Take(void* bytes, int32_t count) {
  if (failed_ || writing_ || count < 0 || count > capacity_ - position_) return failed_ = true, false;
  if (count > 0) std::memcpy(bytes, data_ + position_, static_cast<size_t>(count));
  position_ += count;
  return true;
}

bool MessageBuffer::PutTag(uint8_t tag) { return !typed_ || Put(&tag, 1); }

bool MessageBuffer::CheckTag(uint8_t tag) {
  // Untyped messages carry no tags, so the check passes unless the latch is set.
  if (!typed_) return !failed_;
  uint8_t found = 0;
  if (!Take(&found, 1)) return false;
  if (found != tag) return failed_ = true, false;
  return true;
}

bool MessageBuffer::WriteByte(uint8_t value) {
  // The typed flag (position 0) is never tagged; later bool-sized bytes are, in typed messages.
  if (position_ > 0 && !PutTag(kBoolTag)) return false;
  return Put(&value, 1);
}

bool MessageBuffer::WriteBool(bool value) { return WriteByte(value ? 1 : 0); }

bool MessageBuffer::WriteInt64(int64_t value) { return PutTag(kIntegerTag) && Put(&value, 8); }

bool MessageBuffer::WriteString(std::string_view value) {
  if (value.size() >= static_cast<size_t>(kMaxSize)) return failed_ = true, false;
  const auto size = static_cast<int32_t>(value.size());
  // Long strings are not copied: only the length goes in, and the reference records the position
  // where the string's bytes belong.
  if (referenceThreshold_ > 0 && size >= referenceThreshold_ && !failed_ && writing_) {
    // 9 counts a tag and the 8-byte length, so the bound holds with or without tags.
    if (EncodedLength() + 9 + size >= kMaxSize) return failed_ = true, false;
    if (!WriteInt64(size)) return false;
    references_.push_back(Reference{position_, Piece{reinterpret_cast<const uint8_t*>(value.data()), size}});
    referencedBytes_ += size;
    return true;
  }
  // Once a string is referenced, position_ alone no longer measures the message, so the total is
  // checked here too.
  if (referencedBytes_ > 0 && EncodedLength() + 9 + size >= kMaxSize) return failed_ = true, false;
  return WriteInt64(size) && Put(value.data(), size);
}

void MessageBuffer::Pieces(std::vector<Piece>& out) const {
  out.clear();
  int32_t own = 0;
  for (const Reference& r : references_) {
    // With references at 10 and 30 and position_ 40, the pieces are bytes 0–10, string one, bytes
    // 10–30, string two, bytes 30–40.
    if (r.at > own) out.push_back(Piece{data_ + own, r.at - own});
    out.push_back(r.piece);
    own = r.at;
  }
  if (position_ > own) out.push_back(Piece{data_ + own, position_ - own});
}

bool MessageBuffer::WriteKey(const FunctionKey& key) {
  if (key.length >= FunctionKey::kStorage) return failed_ = true, false;
  return WriteString(key.View());
}

bool MessageBuffer::ReadByte(uint8_t& value) { return CheckTag(kBoolTag) && Take(&value, 1); }

bool MessageBuffer::ReadBool(bool& value) {
  uint8_t byte = 0;
  if (!ReadByte(byte)) return false;
  value = byte != 0;
  return true;
}

bool MessageBuffer::ReadInt64(int64_t& value) { return CheckTag(kIntegerTag) && Take(&value, 8); }

bool MessageBuffer::ReadString(std::string& value) {
  int64_t length = 0;
  if (!ReadInt64(length)) return false;
  // The length is compared with the bytes left before any cast, so a huge or negative value cannot
  // move position_ outside the data.
  if (length < 0 || length > capacity_ - position_) return failed_ = true, false;
  value.assign(reinterpret_cast<const char*>(data_ + position_), static_cast<size_t>(length));
  position_ += static_cast<int32_t>(length);
  return true;
}

bool MessageBuffer::ReadStringView(std::string_view& value) {
  int64_t length = 0;
  if (!ReadInt64(length)) return false;
  if (length < 0 || length > capacity_ - position_) return failed_ = true, false;
  value = std::string_view(reinterpret_cast<const char*>(data_ + position_), static_cast<size_t>(length));
  position_ += static_cast<int32_t>(length);
  return true;
}

bool MessageBuffer::ReadKey(FunctionKey& key) {
  int64_t length = 0;
  if (!ReadInt64(length)) return false;
  // The cap of 62 keeps name[length] inside storage for the terminator.
  if (length < 0 || length > FunctionKey::kMaxDecodedLength) return failed_ = true, false;
  if (!Take(key.name, static_cast<int32_t>(length))) return false;
  key.length = static_cast<uint32_t>(length);
  key.name[key.length] = '\0';
  return true;
}

void MessageBuffer::LendBlock(std::unique_ptr<uint8_t[]> block, int32_t size) {
  // Ignored unless writing with no owned block; the block becomes storage only when Reserve next
  // grows.
  if (!writing_ || owned_ != nullptr || block == nullptr || size <= 0) return;
  owned_ = std::move(block);
  ownedSize_ = size;
}

std::unique_ptr<uint8_t[]> MessageBuffer::ReclaimBlock(int32_t& size) {
  size = ownedSize_;
  // A buffer still writing into the returned block loses its storage and fails, so it never writes
  // into memory the caller now owns.
  if (owned_ != nullptr && data_ == owned_.get()) {
    data_ = nullptr;
    capacity_ = 0;
    failed_ = true;
  }
  ownedSize_ = 0;
  return std::move(owned_);
}

bool MessageBuffer::Truncate(int32_t position) {
  // Position 0 would drop the typed flag, and references hold positions a shorter buffer could not
  // honour.
  if (!writing_ || data_ == nullptr || position < 1 || position > position_ || HasReferences()) {
    return failed_ = true, false;
  }
  // Whatever failed after `position` is discarded with the bytes, so the latch is cleared too.
  position_ = position;
  failed_ = false;
  return true;
}

}  // namespace IPC
