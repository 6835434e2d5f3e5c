// Any bytes an application or the runtime puts into a line must come out of XmlSafeText as text
// an XML 1.0 reader accepts: well-formed UTF-8 of allowed characters only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "certifier/ci/junit_report.h"
#include "junit/junit_document.h"

namespace {

bool Allowed(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// True when `text` is well-formed UTF-8 of characters XML allows.
bool IsXmlText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 1;
    uint32_t c = lead;
    uint32_t minimum = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, c = lead & 0x07u, minimum = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, c = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, c = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0x80) {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      c = (c << 6) | (byte(i + k) & 0x3Fu);
    }
    if (c < minimum || (c >= 0xD800 && c <= 0xDFFF) || !Allowed(c)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string safe = TrcValidator::XmlSafeText(input);
  if (!IsXmlText(safe)) __builtin_trap();
  // Text that is already safe passes unchanged.
  if (IsXmlText(std::string(input)) && safe != input) __builtin_trap();
  const std::string line = JUnit::OneLine(safe);
  if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) __builtin_trap();
  return 0;
}
