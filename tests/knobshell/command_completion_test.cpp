/*
 * Tests the shell's tab completion and command history. The fixture registers the command groups,
 * the telemetry, wait and server commands over fakes, then asks a CommandCompleter about a line
 * that ends at the cursor. It checks the candidates, wordStart (where the word being replaced
 * begins), the listed display form and whether a space may follow. Server command names come from
 * the service's help text, fetched lazily and kept per link. Other tests cover ServerCommandNames
 * parsing, CommandHistory's limit, de-duplication, saving and file mode, and how HistoryFilePath
 * picks its folder from environment variables.
 */
#include "knobshell/shell/command_completion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "knobshell/app/server_link.h"
#include "knobshell/app/wait_command.h"
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/shell_state.h"
#include "knobshell/shell/command_history.h"
#include "knobshell/shell/command_registry.h"
#include "tests/knobshell/knobshell_doubles.h"
#include "tests/knobshell/shell_fixture.h"
#include "tests/support/file_contents.h"
#include "tests/support/system_traits.h"

namespace {

using Knobshell::CommandCompleter;
using Knobshell::Completion;
using Strings = std::vector<std::string>;

class CompletionTest : public ::testing::Test {
 protected:
  CompletionTest() : shell(runtime, server, output) {
    // The link is up and help answers two lines before registration, so "server:" completion can
    // offer fsx.Mode and record.
    server.connected = true;
    server.answers["help"] = {0, "fsx.Mode <mode> - the mode\nrecord <file>\n"};
    Knobshell::RegisterCommandGroups(registry, shell);
    Knobshell::RegisterTelemetryCommands(registry, shell, nullptr);
    // The wait command's waiter always reports success.
    Knobshell::AddWaitCommand(registry, [](std::chrono::milliseconds) { return true; }, output,
                              nullptr);
    Knobshell::AddServerCommand(registry, link);
  }

  Completion Complete(const std::string& text) {
    // A new completer is built for each call, yet the server names stay cached across calls, as
    // ServerAsks shows, so that cache does not live in the completer.
    return CommandCompleter(registry).Complete(text);
  }

  // How often the service was asked for its help, which names its commands.
  long ServerAsks() const { return std::count(server.commands.begin(), server.commands.end(), "help"); }

  KnobshellTest::RecordingRuntime runtime;
  KnobshellTest::FakeServerChannel server;
  KnobshellTest::CapturedOutput output;
  Knobshell::ShellState shell;
  // The true enables server commands; the test further down passes false to turn them off.
  Knobshell::ServerLink link{server, output, true, {}};
  Knobshell::CommandRegistry registry;
};

struct CompletionCase {
  const char* text;
  Strings candidates;
  // Offset in the text where the word being completed begins; a chosen candidate replaces the text
  // from there on.
  std::size_t wordStart;
};

void PrintTo(const CompletionCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class Completes : public CompletionTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(Completes, OffersWhatTheCommandTreeAllowsThere) {
  const CompletionCase& c = GetParam();
  const Completion completion = Complete(c.text);
  EXPECT_EQ(completion.candidates, c.candidates);
  EXPECT_EQ(completion.wordStart, c.wordStart);
}

// Worked wordStarts: "layerhud s" gives 9, the length of "layerhud "; "perfhud  set-mode " with
// its double space gives 18, the empty last word; "server:f" gives 7, just past the colon. "layer
// set-head-locked -- f" gives 25, with "--" skipped. "server:" is recognised only at the very
// start of the line, so " server:f" offers nothing. help completes at most a group and a command.
INSTANTIATE_TEST_SUITE_P(
    Lines, Completes,
    ::testing::Values(
        CompletionCase{"perf", {"perfhud"}, 0},
        CompletionCase{"lay", {"layer", "layerhud"}, 0},
        CompletionCase{"", {"exit", "help", "layer", "layerhud", "perfhud", "server:", "service",
                            "stereohud", "telemetry", "wait"}, 0},
        CompletionCase{"se", {"server:", "service"}, 0},
        CompletionCase{"layerhud s", {"select", "set-mode", "show-all-layers"}, 9},
        CompletionCase{"perfhud  set-mode ", {"0", "1", "2", "3", "4", "5", "6"}, 18},
        CompletionCase{"stereohud show-guide t", {"true"}, 21},
        CompletionCase{"layer set-filtering-mode ", {"default", "hq", "normal"}, 25},
        CompletionCase{"layer set-head-locked -- f", {"false"}, 25},
        CompletionCase{"help lay", {"layer", "layerhud"}, 5},
        CompletionCase{"help layerhud se", {"select", "set-mode"}, 14},
        CompletionCase{"help layerhud select ", {}, 21},
        CompletionCase{"server:f", {"fsx.Mode"}, 7},
        CompletionCase{"server:fsx.Mode o", {}, 16},
        CompletionCase{" server:f", {}, 1},
        CompletionCase{"layerhud select 1 ", {}, 18},
        CompletionCase{"bogus ", {}, 6},
        CompletionCase{"stereohud set-size 1 ", {}, 21}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(CompletionTest, ModeNumbersAreListedWithTheirMeaning) {
  const Completion completion = Complete("perfhud set-mode 0");
  // listed pairs the number with its meaning, while candidates keep the bare number that gets
  // inserted.
  EXPECT_EQ(completion.listed, Strings{"0  (off)"});
  EXPECT_TRUE(completion.ends);
  // ends says whether a space may follow the finished word; "server:" is followed directly by a
  // service command.
  EXPECT_FALSE(Complete("serve").ends) << "server: is followed by the command, not a space";
}

// Lines that do not start with "server:" never ask the service. The first "server:" completion
// asks once and caches the names for later prefixes. Without a link the list is empty and nothing
// is asked. A reconnect drops the cache, so the next completion asks again.
TEST_F(CompletionTest, TheServiceIsAskedOnlyAfterServerAndOncePerLink) {
  const long before = ServerAsks();
  Complete("layerhud s");
  Complete("");
  EXPECT_EQ(ServerAsks(), before);
  EXPECT_EQ(Complete("server:").candidates, (Strings{"fsx.Mode", "record"}));
  Complete("server:r");
  EXPECT_EQ(ServerAsks(), before + 1) << "the names are held for the link";
  server.connected = false;
  EXPECT_TRUE(Complete("server:").candidates.empty()) << "no link, no names";
  ASSERT_TRUE(link.ReconnectBeforePrompt());
  Complete("server:");
  EXPECT_EQ(ServerAsks(), before + 2) << "a new link may lead to another service";
}

TEST_F(CompletionTest, ServerIsNeitherOfferedNorCompletedWhenServerCommandsAreOff) {
  // Registers the server command again, this time with a link whose server commands are off, after
  // which it is neither offered nor completed.
  Knobshell::ServerLink off(server, output, false, {});
  Knobshell::AddServerCommand(registry, off);
  EXPECT_EQ(Complete("se").candidates, Strings{"service"});
  EXPECT_TRUE(Complete("server:f").candidates.empty());
}

TEST_F(CompletionTest, PathsCompleteToFilesAndFolders) {
  // The marker supplies a unique path; the test folder is built beside it as marker + ".d".
  KnobshellTest::TemporaryFile marker("");
  const std::string folder = marker.Path() + ".d";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_TRUE(std::filesystem::create_directory(folder + "/captures"));
  std::ofstream(folder + "/capture-1.json") << "{}";
  const Completion completion = Complete("telemetry begin-capturing " + folder + "/cap");
  // Candidates are full paths with a trailing "/" on folders, while listed shows only the last
  // component.
  EXPECT_EQ(completion.candidates, (Strings{folder + "/capture-1.json", folder + "/captures/"}));
  EXPECT_EQ(completion.listed, (Strings{"capture-1.json", "captures/"}));
  const Completion inFolder = Complete("service set-recording-file " + folder + "/captures");
  EXPECT_EQ(inFolder.candidates, Strings{folder + "/captures/"});
  EXPECT_FALSE(inFolder.ends) << "a folder is followed by a file name, not a space";
  // The folder is not the marker's own file, so it is removed here.
  std::filesystem::remove_all(folder);
}

TEST(ServerCommandNamesTest, TakesTheFirstWordOfEveryLineOfTheHelp) {
  // Takes the first word of each non-blank line, splitting on spaces, tabs and "\r". The result is
  // sorted and keeps each name once: "record" appears twice in the input, once as "record again".
  EXPECT_EQ(Knobshell::ServerCommandNames("fsx.Mode <mode> - the mode\n\n  record <file>\r\nhelp\t[x]\n"
                                          "record again"),
            (Strings{"fsx.Mode", "help", "record"}));
  EXPECT_TRUE(Knobshell::ServerCommandNames("").empty());
}

TEST(CommandHistoryTest, KeepsEachLineOnceAtMostTheLimitAndSurvivesInItsFile) {
  KnobshellTest::TemporaryFile marker("");
  const std::string path = marker.Path() + ".d/knobshell/history";
  {
    Knobshell::CommandHistory history(path);
    // Loading a missing file is accepted; the folders "marker.d/knobshell" do not exist yet
    // either, so Add has to create them.
    history.Load();  // no file yet
    for (int index = 0; index < 1005; ++index) {
      ASSERT_TRUE(history.Add("layerhud select " + std::to_string(index)));
    }
    ASSERT_TRUE(history.Add("layerhud select 1000"));
    ASSERT_TRUE(history.Add("   "));
    EXPECT_EQ(history.Lines().size(), Knobshell::CommandHistory::kMaxLines);
    EXPECT_EQ(history.Lines().front(), "layerhud select 5");
    EXPECT_EQ(history.Lines().back(), "layerhud select 1000");
  }
  Knobshell::CommandHistory reloaded(path);
  reloaded.Load();
  EXPECT_EQ(reloaded.Lines().size(), Knobshell::CommandHistory::kMaxLines);
  EXPECT_EQ(reloaded.Lines()[998], "layerhud select 1004");
  EXPECT_EQ(reloaded.Lines().back(), "layerhud select 1000");
  // File modes are checked only where the system has them.
  if (TestSupport::kFileModes) {
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  std::filesystem::remove_all(marker.Path() + ".d");
}

// Two shells save at once: each writes a temporary of its own, never the other's.
TEST(CommandHistoryTest, SavingLeavesAnotherShellsTemporaryAlone) {
  KnobshellTest::TemporaryFile marker("");
  const std::string folder = marker.Path() + ".d";
  const std::string path = folder + "/history";
  std::filesystem::create_directories(folder);
  const std::string other = path + ".new";  // the fixed name saves once shared
  ASSERT_TRUE(TestSupport::WriteFile(other, "another shell's lines\n"));
  Knobshell::CommandHistory history(path);
  ASSERT_TRUE(history.Add("perfhud reset"));
  // Add saves straight away, with no explicit save call.
  EXPECT_EQ(TestSupport::ReadFile(path), "perfhud reset\n");
  EXPECT_EQ(TestSupport::ReadFile(other), "another shell's lines\n");
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++files;
  }
  // Only the history and the other shell's file remain, so no temporary is left behind.
  EXPECT_EQ(files, 2u) << "no temporary left behind";
  std::filesystem::remove_all(folder);
}

TEST(CommandHistoryTest, TheFileLivesInTheStateFolder) {
  // Static so that the lookup lambda, which captures nothing, can reach whichever map is current.
  static const std::map<std::string, const char*>* variables = nullptr;
  auto lookup = [](const char* name) -> char* {
    auto found = variables->find(name);
    return found == variables->end() ? nullptr : const_cast<char*>(found->second);
  };
  const std::map<std::string, const char*> all{
      {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}};
  const std::map<std::string, const char*> home{
      {"HOME", "/h"}, {"XDG_STATE_HOME", "relative"}, {"LOCALAPPDATA", "relative"}};
  const std::map<std::string, const char*> none{};
  variables = &all;
  // XDG_STATE_HOME takes precedence over HOME off Windows; LOCALAPPDATA is used on Windows.
  EXPECT_EQ(Knobshell::HistoryFilePath(lookup), TestSupport::kWindows
                                                    ? "C:\\Users\\u\\AppData\\Local\\knobshell\\history"
                                                    : "/s/knobshell/history");
  variables = &home;
  // Relative values are not used. Off Windows the path falls back to HOME plus ".local/state"; on
  // Windows the result is empty.
  EXPECT_EQ(Knobshell::HistoryFilePath(lookup), TestSupport::kWindows ? "" : "/h/.local/state/knobshell/history");
  variables = &none;
  // With no variables at all the path is empty.
  EXPECT_EQ(Knobshell::HistoryFilePath(lookup), "");
}

}  // namespace
