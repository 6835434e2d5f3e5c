#include "sim/service/json_text.h"

#include <cstdint>

namespace Sim::JsonText {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendEscape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The code point that starts at `at`, moving `at` past it. A lead byte's continuation bytes are
// taken as they are; an over-long form, a surrogate or a truncated sequence is U+FFFD.
uint32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t index) { return static_cast<uint32_t>(static_cast<unsigned char>(text[index])); };
  const uint32_t first = byte(at);
  // Counts the lead byte too, so a two-byte form needs left >= 2.
  const size_t left = text.size() - at;
  ++at;
  if (first < 0x80) return first;
  if (first < 0xE0) {
    // A truncated sequence consumes only its lead byte, so the bytes after it are decoded on their
    // own on later calls.
    if (left < 2) return kReplacement;
    const uint32_t point = ((first & 0x1F) << 6) | (byte(at) & 0x3F);
    at += 1;
    // For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, while the over-long C0 80 gives 0 and
    // becomes U+FFFD.
    return point < 0x80 ? kReplacement : point;
  }
  if (first < 0xF0) {
    if (left < 3) return kReplacement;
    const uint32_t point = ((first & 0x0F) << 12) | ((byte(at) & 0x3F) << 6) | (byte(at + 1) & 0x3F);
    at += 2;
    if (point >= 0xD800 && point <= 0xDFFF) return kReplacement;
    return point < 0x800 ? kReplacement : point;
  }
  if (first < 0xF8) {
    if (left < 4) return kReplacement;
    const uint32_t point = ((first & 0x07) << 18) | ((byte(at) & 0x3F) << 12) | ((byte(at + 1) & 0x3F) << 6) |
                           (byte(at + 2) & 0x3F);
    at += 3;
    return point < 0x10000 ? kReplacement : point;
  }
  // Lead bytes 0xF8 and above start no sequence and consume only themselves.
  return kReplacement;
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out;
  // This is only the minimum size; every escape grows the string further.
  out.reserve(text.size() + 2);
  out += '"';
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    switch (c) {
      case '"': out += "\\\""; ++at; continue;
      case '\\': out += "\\\\"; ++at; continue;
      case '\b': out += "\\b"; ++at; continue;
      case '\f': out += "\\f"; ++at; continue;
      case '\n': out += "\\n"; ++at; continue;
      case '\r': out += "\\r"; ++at; continue;
      case '\t': out += "\\t"; ++at; continue;
      default: break;
    }
    // Control characters without a short form, and all multi-byte sequences, are handled here.
    const uint32_t point = NextCodePoint(text, at);
    if (point < 0x20) {
      AppendEscape(out, point);
    } else if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point < 0x10000) {
      AppendEscape(out, point);
    } else {
      // For example U+1F600 gives above = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and
      // the low unit is 0xDC00 + 0x200 = 0xDE00.
      const uint32_t above = point - 0x10000;
      AppendEscape(out, 0xD800 + ((above >> 10) & 0x3FF));
      AppendEscape(out, 0xDC00 + (above & 0x3FF));
    }
  }
  out += '"';
  return out;
}

}  // namespace Sim::JsonText
