#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace IPC {

struct FunctionKey;

// Encoder and decoder of every IPC value. A message starts with one byte, the typed flag (0
// untyped, non-zero typed); values follow little-endian. Untyped: bool 1 byte, integers 8 bytes,
// strings an 8-byte length then the bytes. Typed: bools carry tag 1 and integers (and string
// lengths) tag 8 before the value.
//
// Encoding writes into the given memory (for example straight into a ring slot) and moves to a
// heap block when it outgrows it: the new capacity is the smallest power of two above the needed
// size; 2^30 bytes or more fails. Decoding never grows and never reads past the message.
// The first failure latches: every later operation fails too.
//
// Not thread-safe: one thread uses a buffer at a time.
class MessageBuffer {
 public:
  static constexpr int32_t kMaxSize = 1 << 30;
  static constexpr uint8_t kBoolTag = 1;
  static constexpr uint8_t kIntegerTag = 8;

  MessageBuffer() = default;
  MessageBuffer(MessageBuffer&&) = delete;
  MessageBuffer(const MessageBuffer&) = delete;
  MessageBuffer& operator=(const MessageBuffer&) = delete;

  // Encode mode into `data` (may be null with capacity 0: starts on the heap). Writes the typed
  // flag and continues at position 1; fails (latched) when even that byte does not fit.
  void StartWrite(uint8_t* data, int32_t capacity, bool typed);
  // Encode mode into a heap block of `reserve` bytes.
  void StartWrite(int32_t reserve, bool typed);
  // Decode mode over `length` bytes; reads the typed flag and continues at position 1. The bytes
  // are read once each, so memory that another process scribbles on yields wrong values at worst.
  void StartRead(const uint8_t* data, int32_t length);
  // A buffer with no data (the reply of a call that wants none); every operation fails.
  void Clear();

  bool WriteBool(bool value);
  bool WriteByte(uint8_t value);  // a bool-sized byte with any value (message kinds, error codes)
  bool WriteInt64(int64_t value);
  bool WriteString(std::string_view value);
  bool WriteKey(const FunctionKey& key);

  bool ReadBool(bool& value);
  bool ReadByte(uint8_t& value);
  bool ReadInt64(int64_t& value);
  bool ReadString(std::string& value);
  // The string's bytes where they lie, without a copy; valid while the message's memory is.
  bool ReadStringView(std::string_view& value);
  bool ReadKey(FunctionKey& key);

  // Encode mode: a heap block the buffer may grow into before allocating one (a writer lends the
  // block of its previous message, so streams of large messages do not allocate each time).
  void LendBlock(std::unique_ptr<uint8_t[]> block, int32_t size);
  // Takes the heap block back (null when there is none); `size` gets its size.
  std::unique_ptr<uint8_t[]> ReclaimBlock(int32_t& size);

  // Encode mode: strings of at least `threshold` bytes are not copied in; the message refers to
  // them where they lie, and the writer copies them straight into the ring when the message is
  // sent. Their bytes must stay valid and unchanged until then. 0 switches it off.
  void ReferenceLargeStrings(int32_t threshold) { referenceThreshold_ = threshold; }
  bool HasReferences() const { return !references_.empty(); }
  // Encode mode: the whole message length, own bytes and referenced strings.
  int64_t EncodedLength() const { return int64_t{position_} + referencedBytes_; }
  struct Piece {
    const uint8_t* data;
    int32_t size;
  };
  // Encode mode: the message in order as pieces of own bytes and referenced strings.
  void Pieces(std::vector<Piece>& out) const;

  // Encode mode: forgets everything after `position` (>= 1), keeping the typed flag. Fails for a
  // message that refers to strings.
  bool Truncate(int32_t position);
  void MarkFailed() { failed_ = true; }

  bool Writing() const { return writing_; }
  bool Failed() const { return failed_; }
  bool Typed() const { return typed_; }
  bool HasData() const { return data_ != nullptr; }
  // True when the encoded bytes no longer live in the memory given to StartWrite.
  bool OnHeap() const { return owned_ != nullptr && data_ == owned_.get(); }
  // Encode mode: bytes written so far; decode mode: read position.
  int32_t Position() const { return position_; }
  // Encode mode: room available; decode mode: message length.
  int32_t Capacity() const { return capacity_; }
  // Decode mode: true when every byte has been consumed and nothing failed.
  bool ConsumedExactly() const { return !failed_ && !writing_ && position_ == capacity_; }
  const uint8_t* Data() const { return data_; }

 private:
  bool Reserve(int32_t more);
  bool Put(const void* bytes, int32_t count);
  bool Take(void* bytes, int32_t count);
  bool PutTag(uint8_t tag);
  bool CheckTag(uint8_t tag);

  bool writing_ = false;
  uint8_t* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t position_ = 0;
  bool failed_ = true;
  bool typed_ = false;
  std::unique_ptr<uint8_t[]> owned_;
  int32_t ownedSize_ = 0;  // the block's real size; capacity_ follows the growth rule
  struct Reference {
    int32_t at;  // own bytes before it
    Piece piece;
  };
  int32_t referenceThreshold_ = 0;
  std::vector<Reference> references_;
  int64_t referencedBytes_ = 0;
};

}  // namespace IPC
