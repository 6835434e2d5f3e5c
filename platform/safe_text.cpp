/*
 * Escapes text one UTF-8 sequence at a time: DecodeUtf8 gives each well-formed sequence's length
 * and code point, Escaped keeps the whole sequence when the caller's predicate accepts the code
 * point and otherwise writes each of its bytes as \xNN, and a byte that starts no valid sequence
 * is escaped alone. The three public functions differ only in that predicate, and
 * TerminalSafeLines first splits at line feeds so that they, and a carriage return before one,
 * pass through.
 */
#include "platform/safe_text.h"

#include <cstdio>

namespace Platform {
namespace {

// Four characters and the terminator: the byte 0x1B becomes "\x1B".
void AppendEscapedByte(std::string& out, unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

// Copies `text`, escaping the bytes of invalid sequences and of the characters `keep` refuses.
template <typename Keep>
std::string Escaped(std::string_view text, Keep keep) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, i, codePoint);
    // Only the one byte is escaped, and decoding restarts at the next one, so a valid sequence
    // right after a bad byte is still kept.
    if (length == 0) {
      AppendEscapedByte(out, static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (keep(codePoint)) {
      out.append(text.substr(i, length));
    } else {
      for (size_t k = 0; k < length; ++k) AppendEscapedByte(out, static_cast<unsigned char>(text[i + k]));
    }
    i += length;
  }
  return out;
}

// What a terminal shows as a character rather than acts on: no C0 control, DEL or C1 control.
bool ShownAsIs(uint32_t c) { return c >= 0x20 && c != 0x7F && !(c >= 0x80 && c <= 0x9F); }

}  // namespace

size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  size_t length;
  uint32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is not UTF-8; its bytes are then escaped one by
  // one.
  if (at + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(at + k) & 0x3Fu);
  }
  // Overlong forms fail the minimum: C0 80 decodes to 0, below 0x80, so 0 is returned.
  if (codePoint < minimum || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) return 0;
  return length;
}

std::string TerminalSafeText(std::string_view text) {
  return Escaped(text, ShownAsIs);
}

std::string TerminalSafeLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t lineStart = 0;
  // Running to i == size handles a last line with no line feed: "a\r\nb" gives "a" with its CR
  // kept, then "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\n') continue;
    std::string_view line = text.substr(lineStart, i - lineStart);
    // A carriage return is kept only before a line feed; one at the very end is escaped.
    const bool crlf = !line.empty() && line.back() == '\r' && i < text.size();
    if (crlf) line.remove_suffix(1);
    // Tabs stay: they only move the cursor along the line.
    out += Escaped(line, [](uint32_t c) { return c == '\t' || ShownAsIs(c); });
    if (crlf) out += '\r';
    if (i < text.size()) out += '\n';
    lineStart = i + 1;
  }
  return out;
}

std::string XmlSafeText(std::string_view text) {
  return Escaped(text, [](uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
  });
}

}  // namespace Platform
