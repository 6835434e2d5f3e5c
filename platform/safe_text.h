#pragma once

// Text from another process (an application, the runtime, a capture file) made safe for where it
// is shown. Both keep valid UTF-8 as it is and write every byte they do not keep as the four
// characters "\xNN", so nothing is lost and the reader can tell what came.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Platform {

// For a terminal and a log file: control characters (C0, DEL and C1, line breaks and tabs
// included) and the bytes of invalid UTF-8 are escaped, so a peer's text can neither move the
// cursor, retitle or clear the terminal, nor start a line of its own.
std::string TerminalSafeText(std::string_view text);

// The same for a text of several lines (a service's answer): line feeds, tabs and a carriage
// return before a line feed stay, every other control character is escaped.
std::string TerminalSafeLines(std::string_view text);

// For XML 1.0 character data: the bytes of invalid UTF-8 and of characters XML does not allow
// (control characters other than tab, line feed and carriage return; U+FFFE, U+FFFF) are escaped.
// Markup characters (<, &) are the writer's business.
std::string XmlSafeText(std::string_view text);

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when there is none
// (overlong forms, surrogates and values past U+10FFFF are not UTF-8).
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& codePoint);

}  // namespace Platform
