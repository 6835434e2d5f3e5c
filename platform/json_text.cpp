#include "platform/json_text.h"

#include <charconv>
#include <cmath>

namespace Platform {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

void AppendEscape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The code point at `at` as the writers decode it, advancing `at` past its last byte. Their
// decoding checks the lead byte and the length left only: continuation bytes are taken as they
// come, and an overlong form, a surrogate or a lead byte past F7 gives U+FFFD.
uint32_t LooseCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&text](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(text[i])); };
  const uint32_t lead = byte(at);
  const size_t left = text.size() - at;
  if (lead < 0x80) return lead;
  if (lead < 0xE0) {
    if (left < 2) return kReplacement;
    const uint32_t value = ((lead & 0x1F) << 6) | (byte(at + 1) & 0x3F);
    at += 1;
    return value < 0x80 ? kReplacement : value;
  }
  if (lead < 0xF0) {
    if (left < 3) return kReplacement;
    const uint32_t value = ((lead & 0x0F) << 12) | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
    at += 2;
    if (value >= 0xD800 && value <= 0xDFFF) return kReplacement;
    return value < 0x800 ? kReplacement : value;
  }
  if (lead < 0xF8) {
    if (left < 4) return kReplacement;
    const uint32_t value = ((lead & 0x07) << 18) | ((byte(at + 1) & 0x3F) << 12) | ((byte(at + 2) & 0x3F) << 6) |
                           (byte(at + 3) & 0x3F);
    at += 3;
    return value < 0x10000 ? kReplacement : value;
  }
  return kReplacement;
}

template <typename Integer>
void AppendDecimal(std::string& out, Integer value) {
  char digits[24];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    const uint32_t codePoint = LooseCodePoint(text, at);
    if (codePoint < 0x20) {
      AppendEscape(out, codePoint);
    } else if (codePoint < 0x80) {
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x10000) {
      AppendEscape(out, codePoint);
    } else {
      // A decoded value past U+10FFFF is split the same way, its excess bits dropped.
      const uint32_t excess = codePoint - 0x10000;
      AppendEscape(out, 0xD800 + ((excess >> 10) & 0x3FF));
      AppendEscape(out, 0xDC00 + (excess & 0x3FF));
    }
  }
  out += '"';
}

void AppendJsonInteger(std::string& out, int64_t value) { AppendDecimal(out, value); }
void AppendJsonInteger(std::string& out, uint64_t value) { AppendDecimal(out, value); }

void AppendJsonReal(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += std::isnan(value) ? "null" : value < 0 ? "-1e+9999" : "1e+9999";
    return;
  }
  // The general format with 17 significant digits is printf's "%.17g", as the writers use.
  char digits[32];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
  const std::string_view text(digits, static_cast<size_t>(end.ptr - digits));
  out += text;
  if (text.find_first_of(".e") == std::string_view::npos) {
    out += ".0";  // the writers keep a real recognisable as one
  }
}

}  // namespace Platform
