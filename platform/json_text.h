#pragma once

// JSON text written as JsonCpp 1.9's writers write it, without JsonCpp (the Windows build has
// none): the capture file and the home framework's requests keep the bytes they have always had.

#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

// `text` in quotes as the writers quote it: `"` and `\` escaped, \b \f \n \r \t by their letters,
// other control characters and every character past ASCII as \u escapes (lowercase hex, surrogate
// pairs past U+FFFF). Bytes that are not well-formed UTF-8 are decoded as loosely as the writers
// decode them, so they come out as the same escapes (often \ufffd).
void AppendJsonString(std::string& out, std::string_view text);

void AppendJsonInteger(std::string& out, int64_t value);
void AppendJsonInteger(std::string& out, uint64_t value);

// `value` as the writers write a real: 17 significant digits in the general format, ".0" added
// when that has neither a point nor an exponent, "null" or "±1e+9999" when not finite.
void AppendJsonReal(std::string& out, double value);

}  // namespace Platform
