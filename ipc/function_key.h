#pragma once

#include <cstdint>
#include <string_view>

namespace IPC {

// The name a remote function is registered and called under: a length and up to 63 characters,
// zero-terminated. Names decoded from the wire are refused past 62 characters, so a 63-character
// name can be registered but never reached.
struct FunctionKey {
  static constexpr uint32_t kStorage = 64;
  static constexpr uint32_t kMaxDecodedLength = 62;

  uint32_t length = 0;
  char name[kStorage] = {};

  FunctionKey() = default;
  // Copies at most 63 characters of `text`.
  explicit FunctionKey(std::string_view text);

  std::string_view View() const { return std::string_view(name, length); }
  bool operator==(const FunctionKey& other) const { return View() == other.View(); }
};

// Start at 0; each whole 4-byte little-endian word of the name: h = h * 37 + word; then each
// remaining byte: h = h * 37 + byte; 64-bit arithmetic.
struct FunctionKeyHash {
  uint64_t operator()(const FunctionKey& key) const;
};

}  // namespace IPC
