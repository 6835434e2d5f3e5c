// Peer text for the terminal: what could steer a terminal is spelled out as \xNN, everything else
// (valid UTF-8 included) stays as it came.

#include "platform/safe_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SafeTextCase {
  const char* name;
  std::string in;
  std::string terminal;
  std::string xml;
};

class SafeTextTest : public ::testing::TestWithParam<SafeTextCase> {};

TEST_P(SafeTextTest, EscapesWhatTheTargetCannotHold) {
  const SafeTextCase& c = GetParam();
  EXPECT_EQ(Platform::TerminalSafeText(c.in), c.terminal);
  EXPECT_EQ(Platform::XmlSafeText(c.in), c.xml);
}

// A service's answer keeps its lines: line feeds, tabs and CRLF stay, a lone carriage return (which
// would overwrite the line on screen) does not.
TEST(TerminalSafeLinesTest, KeepsLinesAndEscapesTheRest) {
  EXPECT_EQ(Platform::TerminalSafeLines("a\tb\r\nc\n"), "a\tb\r\nc\n");
  EXPECT_EQ(Platform::TerminalSafeLines("x\ry\x1b[2J\n\xc2\x9b\xff"), "x\\x0Dy\\x1B[2J\n\\xC2\\x9B\\xFF");
  EXPECT_EQ(Platform::TerminalSafeLines("ends\r"), "ends\\x0D");
  EXPECT_EQ(Platform::TerminalSafeLines(""), "");
}

INSTANTIATE_TEST_SUITE_P(
    Platform, SafeTextTest,
    ::testing::Values(
        SafeTextCase{"Plain", "Forge 2.1", "Forge 2.1", "Forge 2.1"},
        SafeTextCase{"Utf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
                     "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        SafeTextCase{"EscapeSequence", "\x1b]0;t\x07\x1b[2J", "\\x1B]0;t\\x07\\x1B[2J", "\\x1B]0;t\\x07\\x1B[2J"},
        SafeTextCase{"LineBreaksAndTab", "a\r\nb\tc", "a\\x0D\\x0Ab\\x09c", "a\r\nb\tc"},
        SafeTextCase{"DeleteAndC1", "\x7f\xc2\x9b" "1m", "\\x7F\\xC2\\x9B1m", "\x7f\xc2\x9b" "1m"},
        SafeTextCase{"InvalidBytes", "\xff\xc0\xaf\xed\xa0\x80", "\\xFF\\xC0\\xAF\\xED\\xA0\\x80",
                     "\\xFF\\xC0\\xAF\\xED\\xA0\\x80"},
        SafeTextCase{"TruncatedSequence", "ok\xe2\x82", "ok\\xE2\\x82", "ok\\xE2\\x82"},
        SafeTextCase{"NotACharacterForXml", "\xef\xbf\xbe", "\xef\xbf\xbe", "\\xEF\\xBF\\xBE"},
        SafeTextCase{"Nul", std::string("a\0b", 3), "a\\x00b", "a\\x00b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
