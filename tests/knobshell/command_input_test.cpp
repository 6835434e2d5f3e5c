/*
 * Checks CommandInput against temporary stdio files: each test writes bytes with FileWith, borrows
 * the stream and reads with ReadLine until it returns false. The expected lines show that each
 * line keeps its line feed, that lines are cut into pieces of at most 1023 bytes, and that bytes
 * which are not text pass through unchanged. StripLineEnd is checked on its own against a table of
 * line endings.
 */
#include "knobshell/shell/command_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using Knobshell::CommandInput;
using Knobshell::StripLineEnd;

// Lets the unique_ptr close the temporary file when a test ends, so the stream outlives any Close
// on the CommandInput that borrowed it.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The rewind is needed because fwrite leaves the position at the end; without it the first
// ReadLine would find end of input at once.
File FileWith(const std::string& content) {
  File file(std::tmpfile());
  std::fwrite(content.data(), 1, content.size(), file.get());
  std::rewind(file.get());
  return file;
}

// Collects lines until ReadLine returns false; the failing call at end of input adds nothing.
std::vector<std::string> ReadAll(CommandInput& input) {
  std::vector<std::string> lines;
  std::string line;
  while (input.ReadLine(line)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(CommandInputTest, ReadsLinesWithTheirLineFeedAndALastLineWithout) {
  File file = FileWith("one\ntwo  words\n\nlast");
  CommandInput input = CommandInput::Borrow(file.get());
  EXPECT_EQ(ReadAll(input), (std::vector<std::string>{"one\n", "two  words\n", "\n", "last"}));
  std::string line = "stale";
  EXPECT_FALSE(input.ReadLine(line)) << "end of input stays the end";
  EXPECT_EQ(line, "");
}

// 2051 bytes and a line feed come back as 1023, then 1023, then the last 5 bytes with the line
// feed.
TEST(CommandInputTest, SplitsALineLongerThanTheLimit) {
  const std::string longLine(1023 + 1023 + 5, 'x');
  File file = FileWith(longLine + "\nnext\n");
  CommandInput input = CommandInput::Borrow(file.get());
  EXPECT_EQ(ReadAll(input),
            (std::vector<std::string>{std::string(1023, 'x'), std::string(1023, 'x'),
                                      "xxxxx\n", "next\n"}));
}

// The 1023 bytes fill a whole piece, so the line feed that follows is returned alone as a line of
// its own.
TEST(CommandInputTest, ALineOfExactlyTheLimitLeavesItsLineFeedForTheNextRead) {
  File file = FileWith(std::string(1023, 'y') + "\n");
  CommandInput input = CommandInput::Borrow(file.get());
  EXPECT_EQ(ReadAll(input), (std::vector<std::string>{std::string(1023, 'y'), "\n"}));
}

TEST(CommandInputTest, KeepsBytesThatAreNotText) {
  const std::string content("a\0b\xff\n", 5);
  File file = FileWith(content);
  CommandInput input = CommandInput::Borrow(file.get());
  EXPECT_EQ(ReadAll(input), (std::vector<std::string>{content}));
}

TEST(CommandInputTest, AFileThatCannotBeOpenedGivesNothing) {
  EXPECT_FALSE(CommandInput::Open("/nonexistent-folder/commands.txt").has_value());
}

TEST(CommandInputTest, ABorrowedStreamIsNotAFileAndNothingIsReadAfterClose) {
  File file = FileWith("one\n");
  CommandInput input = CommandInput::Borrow(file.get());
  EXPECT_FALSE(input.IsFile());
  input.Close();
  std::string line;
  EXPECT_FALSE(input.ReadLine(line));
  EXPECT_NE(std::fgetc(file.get()), EOF) << "closing does not close a borrowed stream";
}

struct StripCase {
  std::string line;
  std::string stripped;
};

// Prints the raw line, escaped by gtest, so a failing case is named by its input.
void PrintTo(const StripCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.line); }

class LineEnds : public ::testing::TestWithParam<StripCase> {};

// Only one trailing line feed and one carriage return just before it are removed; a lone trailing
// carriage return also goes, while a carriage return inside the line or a second line feed stays.
TEST_P(LineEnds, DropsTheLineFeedAndACarriageReturnBeforeIt) {
  std::string line = GetParam().line;
  StripLineEnd(line);
  EXPECT_EQ(line, GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineEnds,
    ::testing::Values(StripCase{"exit\n", "exit"}, StripCase{"exit\r\n", "exit"},
                      StripCase{"exit\r", "exit"}, StripCase{"exit", "exit"},
                      StripCase{"exit\r\r\n", "exit\r"}, StripCase{"\n", ""},
                      StripCase{"\r\n", ""}, StripCase{"", ""}, StripCase{"a\rb\n", "a\rb"},
                      StripCase{"exit\n\n", "exit\n"}));

}  // namespace
