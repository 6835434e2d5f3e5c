/*
 * Tests the shell's command-line options by running the whole shell through LoopTest, with
 * standard input, arguments and a terminal flag given per run. Each test checks the captured
 * output, the exit status and the counters on the doubles. The counters on the doubles are shared
 * by every run in a test, so a zero after a loop covers all of its runs. Help and version end
 * before any connect or session start, and so does a bad -f. The last -f wins, unknown words are
 * passed over, -d stays in force, and the server hint depends on who is typing.
 */
#include "knobshell/app/shell_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/knobshell/shell_fixture.h"
#include "version/project_version.h"

namespace {

using KnobshellTest::kHint;
using KnobshellTest::kUnreachable;
using KnobshellTest::LoopTest;
using KnobshellTest::TemporaryFile;

using OptionsTest = LoopTest;

// Every list holds -h, even with an unopenable -f after it, and each prints only the usage with
// status 0, so the file is never opened.
TEST_F(OptionsTest, HelpPrintsTheUsageAndEndsAtOnce) {
  const std::string usage =
      "USAGE: CLI [OPTIONS]\n\n"
      "   -h|--help                      Print this help message\n"
      "   -f|--file FILE                 Specify a file that contains debug commands\n"
      "   -d|--disable-server-commands   Disable generic server-side string commands\n";
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"-d", "-h"},
                                             {"-h", "-f", "/nonexistent/commands"}}) {
    output.Clear();
    EXPECT_EQ(Run("exit\n", arguments), 0);
    EXPECT_EQ(output.Text(), usage);
  }
  EXPECT_EQ(server.connectAttempts, 0);
  EXPECT_EQ(runtime.sessionStarts, 0);
}

// --version wins over a later -h and over an unopenable -f, printing only the name and
// VLM::kProjectVersion.
TEST_F(OptionsTest, VersionPrintsTheProgramsVersionAndEndsAtOnce) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--version"}, {"-d", "--version", "-h"},
                                             {"--version", "-f", "/nonexistent/commands"}}) {
    output.Clear();
    EXPECT_EQ(Run("exit\n", arguments), 0);
    EXPECT_EQ(output.Text(), std::string("knobshell ") + VLM::kProjectVersion + "\n");
  }
  EXPECT_EQ(server.connectAttempts, 0);
  EXPECT_EQ(runtime.sessionStarts, 0);
}

TEST_F(OptionsTest, AnUnopenableCommandFileEndsWithMinusOneBeforeAnythingStarts) {
  EXPECT_EQ(Run("exit\n", {"-f", "/nonexistent/commands"}), -1);
  EXPECT_EQ(output.Text(), "ERROR: Unable to open file: /nonexistent/commands\n");
  EXPECT_EQ(server.connectAttempts, 0);
  EXPECT_EQ(runtime.sessionStarts, 0);
}

// The message names the option as it was spelled, -f or --file, and nothing starts.
TEST_F(OptionsTest, AFileOptionWithoutFileNameEndsWithMinusOne) {
  EXPECT_EQ(Run("exit\n", {"-f"}), -1);
  EXPECT_EQ(output.Text(), "ERROR: Missing file name after -f\n");
  output.Clear();
  EXPECT_EQ(Run("exit\n", {"-d", "--file"}), -1);
  EXPECT_EQ(output.Text(), "ERROR: Missing file name after --file\n");
  EXPECT_EQ(server.connectAttempts, 0);
  EXPECT_EQ(runtime.sessionStarts, 0);
}

// CRLF endings are accepted, and "layerhud select 9" on standard input is never read. Three
// prompts: one per file line and one at the file's end.
TEST_F(OptionsTest, CommandsComeFromTheFileInsteadOfStandardInput) {
  TemporaryFile commands("layerhud select 5\r\nlayerhud set-mode 1\r\n");
  EXPECT_EQ(Run("layerhud select 9\n", {"--file", commands.Path()}), 0);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 5)",
                                                 "SetInt(LayerHudMode, 1)"}));
  EXPECT_EQ(output.Text(), "=> => => ");
}

// The second -f wins, and a valid earlier file does not rescue an unopenable later one, which
// still ends with -1.
TEST_F(OptionsTest, ALaterFileOptionReplacesAnEarlierOne) {
  TemporaryFile first("layerhud select 1\n");
  TemporaryFile second("layerhud select 2\n");
  EXPECT_EQ(Run("", {"-f", first.Path(), "-f", second.Path()}), 0);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 2)"}));
  output.Clear();
  EXPECT_EQ(Run("", {"-f", first.Path(), "-f", "/nonexistent/commands"}), -1);
  EXPECT_EQ(output.Text(), "ERROR: Unable to open file: /nonexistent/commands\n");
}

TEST_F(OptionsTest, UnknownArgumentsArePassedOver) {
  EXPECT_EQ(Run("server:ping\n", {"--verbose", "x", "-"}), 0);
  EXPECT_EQ(server.UserCommands(), (std::vector<std::string>{"ping"}));
}

// Neither -s nor --enable-server-commands re-enables server lines after or before -d, so
// "server:ping" is refused and never sent.
TEST_F(OptionsTest, TheEnableOptionDoesNotUndoTheDisableOption) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"-d", "-s"}, {"-s", "-d"},
                                             {"--disable-server-commands",
                                              "--enable-server-commands"}}) {
    output.Clear();
    EXPECT_EQ(Run("server:ping\n", arguments), 0);
    EXPECT_EQ(output.Text(), "=>    Error: Server commands not allowed!\n=> ");
  }
  EXPECT_TRUE(server.UserCommands().empty());
}

// Typed with server commands on, the hint is printed before the unreachable message. Piped, with
// -d, or with -f (even at a terminal), only the prompt appears.
TEST_F(OptionsTest, TheHintIsShownOnlyToSomeoneTypingWithServerCommandsOn) {
  server.connectResults = {1};
  EXPECT_EQ(Run("", {}, true), 0);
  EXPECT_EQ(output.Text(), kHint + kUnreachable + "=> ") << "the hint comes before the state";

  TemporaryFile commands("");
  for (const auto& [arguments, terminal] :
       std::vector<std::pair<std::vector<std::string>, bool>>{
           {{}, false}, {{"-d"}, true}, {{"-f", commands.Path()}, true}}) {
    output.Clear();
    EXPECT_EQ(Run("", arguments, terminal), 0);
    EXPECT_EQ(output.Text(), "=> ");
  }
}

}  // namespace
