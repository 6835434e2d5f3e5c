/*
 * Builds function keys from text, keeping at most 63 characters plus a zero, and hashes them by
 * folding whole little-endian 4-byte words, then leftover bytes, with multiplier 37.
 */
#include "ipc/function_key.h"

#include <algorithm>
#include <cstring>

namespace IPC {

FunctionKey::FunctionKey(std::string_view text) {
  // A 70-character name keeps its first 63 characters, leaving name[63] for the terminator.
  length = static_cast<uint32_t>(std::min<size_t>(text.size(), kStorage - 1));
  std::memcpy(name, text.data(), length);
  name[length] = '\0';
}

uint64_t FunctionKeyHash::operator()(const FunctionKey& key) const {
  uint64_t h = 0;
  uint32_t i = 0;
  for (; i + 4 <= key.length; i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(key.name + i);
    uint32_t word = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    h = h * 37 + word;
  }
  for (; i < key.length; ++i) h = h * 37 + static_cast<unsigned char>(key.name[i]);
  return h;
}

}  // namespace IPC
