#include "knobshell/shell/command_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using Knobshell::CommandHistory;
using Strings = std::vector<std::string>;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

std::string Text(const Strings& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// Writes a file of `bytes` bytes or more, `next(index)` a piece at a time, without holding it whole.
void WriteLargeFile(const std::string& path, std::uint64_t bytes,
                    const std::function<std::string(std::uint64_t)>& next) {
  std::ofstream file(path, std::ios::binary);
  std::string buffer;
  std::uint64_t written = 0;
  for (std::uint64_t index = 0; written < bytes; ++index) {
    buffer += next(index);
    if (buffer.size() >= (1u << 20)) {
      file << buffer;
      written += buffer.size();
      buffer.clear();
    }
  }
  file << buffer;
  ASSERT_TRUE(file.flush()) << path;
}

// `text` with every run of one character longer than a line on screen shown by its length, so a
// failure with a huge line stays readable and still tells lines of the limit from longer ones.
std::string Shortened(const std::string& text) {
  std::string shown;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find_first_not_of(text[start], start), text.size());
    if (end - start > 80) {
      shown += "<" + std::to_string(end - start) + " x " + text[start] + ">";
    } else {
      shown.append(text, start, end - start);
    }
    start = end;
  }
  return shown;
}

// What this process has read from files and pipes so far (the kernel's count).
std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") {
      return value;
    }
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

TEST(CommandHistoryFileTest, AHugeFileIsReadFromItsEndOnly) {
  TestSupport::TempDir work;
  const std::string path = work / "history";
  constexpr std::uint64_t kFileBytes = 64u << 20;
  std::uint64_t lines = 0;
  WriteLargeFile(path, kFileBytes, [&lines](std::uint64_t index) {
    lines = index + 1;
    return "layerhud select " + std::to_string(index) + "\n";
  });
  Strings newest;
  for (std::uint64_t index = lines - CommandHistory::kMaxLines; index < lines; ++index) {
    newest.push_back("layerhud select " + std::to_string(index));
  }

  if (!std::filesystem::exists("/proc/self/io")) {
    GTEST_SKIP() << "the count of bytes read is Linux's /proc/self/io";
  }
  CommandHistory history(path);
  const std::uint64_t before = BytesReadSoFar();
  history.Load();
  const std::uint64_t read = BytesReadSoFar() - before;
  EXPECT_EQ(history.Lines(), newest);
  EXPECT_LE(read, CommandHistory::kMaxReadBytes) << "the file is " << kFileBytes << " bytes";

  // Far past its limit, the file is cut back to the newest lines at the next one typed.
  ASSERT_TRUE(history.Add("perfhud reset"));
  newest.erase(newest.begin());
  newest.push_back("perfhud reset");
  EXPECT_EQ(ReadFile(path), Text(newest));
}

struct LoadCase {
  const char* name;
  std::function<void(const std::string& path)> write;
  Strings loaded;
};

const std::string kLongest(CommandHistory::kMaxLineLength, 'y');
const std::string kTooLong(CommandHistory::kMaxLineLength + 1, 'z');

class CommandHistoryLoadTest : public ::testing::TestWithParam<LoadCase> {};

// What a file holds against what is loaded, and what the file holds once a line was typed and the
// session ended: each line once, none blank or too long, a line feed after each.
TEST_P(CommandHistoryLoadTest, LoadsTheLinesAHistoryKeeps) {
  TestSupport::TempDir work;
  const std::string path = work / "history";
  GetParam().write(path);
  CommandHistory history(path);
  history.Load();
  EXPECT_EQ(Shortened(Text(history.Lines())), Shortened(Text(GetParam().loaded)));

  ASSERT_TRUE(history.Add("perfhud reset"));
  ASSERT_TRUE(history.Compact());
  Strings saved = GetParam().loaded;
  saved.push_back("perfhud reset");
  EXPECT_EQ(Shortened(ReadFile(path)), Shortened(Text(saved)));
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandHistoryLoadTest,
    ::testing::Values(
        LoadCase{"AHugeLineFirst",
                 [](const std::string& path) {
                   WriteLargeFile(path, 100u << 20, [](std::uint64_t) { return std::string(4096, 'x'); });
                   std::ofstream(path, std::ios::app | std::ios::binary) << "\nlayerhud select 1\nlayerhud select 2\n";
                 },
                 {"layerhud select 1", "layerhud select 2"}},
        LoadCase{"LongLinesAtTheLimit",
                 [](const std::string& path) {
                   WriteFile(path, "help\n" + kTooLong + "\n" + kLongest + "\n" + kTooLong + "\nexit\n");
                 },
                 {"help", kLongest, "exit"}},
        LoadCase{"ATooLongLineLastWithoutLineFeed",
                 [](const std::string& path) { WriteFile(path, "help\n" + kTooLong); },
                 {"help"}},
        LoadCase{"AnUnfinishedLastLine",
                 [](const std::string& path) { WriteFile(path, "help\nlayerhud select 1"); },
                 {"help", "layerhud select 1"}},
        LoadCase{"RepeatsAndBlankLines",
                 [](const std::string& path) { WriteFile(path, "help\n\n \t\nexit\nhelp\n"); },
                 {"exit", "help"}},
        LoadCase{"Empty", [](const std::string& path) { WriteFile(path, ""); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandHistoryFileTest, ATooLongLineTypedIsNotKept) {
  TestSupport::TempDir work;
  const std::string path = work / "history";
  CommandHistory history(path);
  ASSERT_TRUE(history.Add("help"));
  EXPECT_TRUE(history.Add(kTooLong)) << "nothing failed: the line is left out";
  ASSERT_TRUE(history.Add(kLongest));
  EXPECT_EQ(Shortened(Text(history.Lines())), Shortened(Text({"help", kLongest})));
  EXPECT_EQ(Shortened(ReadFile(path)), Shortened(Text({"help", kLongest})));
}

// Shells at once, the file growing past its limit meanwhile: every shell's lines are in it, in the
// order each typed them, and each once.
TEST(CommandHistoryFileTest, ShellsTypingAtOnceLoseNoLine) {
  TestSupport::TempDir work;
  const std::string path = work / "state/history";
  Strings old;
  for (std::size_t index = 0; index + 50 < CommandHistory::kTrimLines; ++index) {
    old.push_back("old " + std::to_string(index));
  }
  ASSERT_TRUE(WriteFile(path, Text(old)));
  constexpr int kShells = 3;
  constexpr int kLinesEach = 300;
  std::vector<std::thread> shells;
  for (int shell = 0; shell < kShells; ++shell) {
    shells.emplace_back([&path, shell] {
      CommandHistory history(path);
      history.Load();
      for (int index = 0; index < kLinesEach; ++index) {
        EXPECT_TRUE(history.Add("shell " + std::to_string(shell) + " line " + std::to_string(index)));
      }
      EXPECT_TRUE(history.Compact());
    });
  }
  for (std::thread& shell : shells) {
    shell.join();
  }

  CommandHistory reloaded(path);
  reloaded.Load();
  const Strings& lines = reloaded.Lines();
  ASSERT_EQ(lines.size(), CommandHistory::kMaxLines);
  const auto typed = lines.end() - kShells * kLinesEach;
  EXPECT_TRUE(std::all_of(lines.begin(), typed, [](const std::string& line) { return line.starts_with("old "); }));
  for (int shell = 0; shell < kShells; ++shell) {
    const std::string prefix = "shell " + std::to_string(shell) + " line ";
    Strings own;
    std::copy_if(typed, lines.end(), std::back_inserter(own),
                 [&prefix](const std::string& line) { return line.starts_with(prefix); });
    ASSERT_EQ(own.size(), static_cast<std::size_t>(kLinesEach)) << prefix;
    for (int index = 0; index < kLinesEach; ++index) {
      EXPECT_EQ(own[index], prefix + std::to_string(index));
    }
  }
  EXPECT_EQ(ReadFile(path), Text(lines)) << "the last shell to leave left the file without repeats";
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(work / "state")) {
    ++files;
  }
  EXPECT_EQ(files, 1u) << "no temporary left behind";
}

// Another shell's lines reach the file between two of ours; a repeat typed here then moves to the
// end once this session ends.
TEST(CommandHistoryFileTest, AppendsAfterAnotherShellsLinesAndTidiesRepeatsAtTheEnd) {
  TestSupport::TempDir work;
  const std::string path = work / "history";
  CommandHistory first(path);
  CommandHistory second(path);
  first.Load();
  second.Load();
  ASSERT_TRUE(first.Add("help"));
  ASSERT_TRUE(second.Add("perfhud reset"));
  ASSERT_TRUE(first.Add("exit"));
  ASSERT_TRUE(first.Add("help"));
  EXPECT_EQ(ReadFile(path), "help\nperfhud reset\nexit\nhelp\n");
  EXPECT_EQ(first.Lines(), (Strings{"exit", "help"})) << "each shell recalls its own lines";
  ASSERT_TRUE(second.Compact());
  EXPECT_EQ(ReadFile(path), "perfhud reset\nexit\nhelp\n") << "the first to leave tidies both";
  ASSERT_TRUE(first.Compact());
  EXPECT_EQ(ReadFile(path), "perfhud reset\nexit\nhelp\n");
}

// The file is never written through a symbolic link: the link is replaced, as a rewrite always did.
TEST(CommandHistoryFileTest, ASymbolicLinkIsReplacedNotWrittenThrough) {
  TestSupport::TempDir work;
  const std::string path = work / "history";
  const std::string target = work / "elsewhere";
  ASSERT_TRUE(WriteFile(target, "help\n"));
  std::error_code linkError;
  std::filesystem::create_symlink(target, path, linkError);
  if (linkError) {
    GTEST_SKIP() << "no symbolic link can be made here: " << linkError.message();
  }
  CommandHistory history(path);
  history.Load();
  ASSERT_TRUE(history.Add("exit"));
  EXPECT_EQ(ReadFile(target), "help\n");
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  EXPECT_EQ(ReadFile(path), "help\nexit\n");

  std::filesystem::remove(path);
  std::filesystem::create_symlink(work / "nowhere", path);
  CommandHistory dangling(path);
  ASSERT_TRUE(dangling.Add("help"));
  EXPECT_FALSE(std::filesystem::exists(work / "nowhere"));
  EXPECT_EQ(ReadFile(path), "help\n");
}

}  // namespace
