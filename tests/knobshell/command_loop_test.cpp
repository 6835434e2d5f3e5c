/*
 * Drives the command loop through the LoopTest fixture. Run feeds input lines, with optional
 * arguments such as "-d", and returns the loop's result; the fixture records printed text, the
 * commands sent to the fake service, runtime getters and setters, the journal of exit steps and
 * the pauses taken. Parameterised tables pin down exactly what one line prints and sends, with
 * service commands on and off. The remaining tests cover exit and end of input, splitting long
 * lines, the refresh and debug-session retry done before each prompt, and reconnecting to a
 * service that drops or ignores the link.
 */
#include "knobshell/app/command_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "knobshell/app/server_link.h"
#include "tests/knobshell/shell_fixture.h"

namespace {

using namespace std::chrono_literals;
using KnobshellTest::FakeServerChannel;
using KnobshellTest::kNote;
using KnobshellTest::kRetry;
using KnobshellTest::kTopLevelHelp;
using KnobshellTest::kUnreachable;
using KnobshellTest::LoopTest;
using Answers = std::map<std::string, FakeServerChannel::Answer>;

// One input line with its canned service answers. Each answer is keyed by the exact command text
// and holds a status and reply text; some tests below add a third value of true to make the fake
// drop the link after answering.
struct PrintCase {
  const char* name;
  std::string input;
  Answers answers;
  std::string printed;             // between the first prompt and the last
  std::vector<std::string> sent;   // to the service, without the per-prompt query
};

// Prints only the case name, so a failure names the case rather than dumping the answers map.
void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

// Uses the case name as the gtest suffix, so each case can be run alone by name.
std::string CaseName(const ::testing::TestParamInfo<PrintCase>& info) { return info.param.name; }

class PrintingWithServerCommands : public LoopTest,
                                   public ::testing::WithParamInterface<PrintCase> {};

// The expected text is wrapped in two prompts: one before the line and one before end of input
// ends the shell.
TEST_P(PrintingWithServerCommands, PrintsExactlyWhatTheLineAnswered) {
  const PrintCase& c = GetParam();
  server.answers = c.answers;
  EXPECT_EQ(Run(c.input), 0);
  EXPECT_EQ(output.Text(), "=> " + c.printed + "=> ");
  EXPECT_EQ(server.UserCommands(), c.sent);
}

// The cases show that only lowercase "server:" goes to the service, that a word starting with "-"
// does not count as an argument, that stoi and stof messages are printed as they are, and that a
// failing help query still prints the local help. Control bytes in a reply, including a lone
// carriage return and the two bytes C2 9B, are printed as \xNN. A carriage return directly before
// a line feed, and tabs, are kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, PrintingWithServerCommands,
    ::testing::Values(
        PrintCase{"EmptyLine", "\n", {}, "", {}},
        PrintCase{"GroupOnly", "layerhud\n", {}, "", {}},
        PrintCase{"UnknownWord", "bogus\n", {}, "Error: Invalid Command\n", {}},
        PrintCase{"CapitalisedServerPrefixIsLocal", "Server:x\n", {}, "Error: Invalid Command\n", {}},
        PrintCase{"MissingArguments", "layerhud select\n", {}, "   Error: Missing Arguments\n", {}},
        PrintCase{"OptionWordIsNoArgument", "layerhud select -1\n", {},
                  "   Error: Missing Arguments\n", {}},
        PrintCase{"NoNumber", "layerhud select abc\n", {}, "invalid stoi argument\n", {}},
        PrintCase{"NumberOutOfRange", "stereohud set-size 1e99 1\n", {},
                  "stof argument out of range\n", {}},
        PrintCase{"FailedPrintsNothing", "perfhud set-mode 7\n", {}, "", {}},
        PrintCase{"FailedWithText", "stereohud reset\n", {}, "TODO: Implement!\n", {}},
        PrintCase{"Answer", "service is-recording\n", {}, "false\n", {}},
        PrintCase{"LocalGroupHelpEndsWithAnEmptyLine", "help layerhud\n", {},
                  "\treset\n\tselect\n\tset-mode\n\tshow-all-layers\n\n", {}},
        PrintCase{"LocalCommandHelp", "help layerhud select\n", {}, "select <layer-number>\n", {}},
        PrintCase{"HelpExit", "help exit\n", {}, "exit\n", {}},
        PrintCase{"LeadingSpaceHelpIsLocalOnly", " help\n", {}, kTopLevelHelp + "\n", {}},
        PrintCase{"HelpAddsTheServiceHelpWithTabs", "help\n",
                  {{"help", {0, "fsx.Mode <mode>\nrecord\n"}}},
                  kTopLevelHelp + "\nServer-side command(s):\n\tfsx.Mode <mode>\n\trecord\n\n",
                  {"help"}},
        PrintCase{"HelpAboutAnUnknownPathAsksTheService", "help nothing\n",
                  {{"help nothing", {0, "nothing: unknown"}}},
                  "\nServer-side command(s):\n\tnothing: unknown\n", {"help nothing"}},
        PrintCase{"HelpMeIsRunLocallyAndSent", "helpme\n", {{"helpme", {0, "x\ny"}}},
                  "Error: Invalid Command\nServer-side command(s):\n\tx\n\ty\n", {"helpme"}},
        PrintCase{"HelpWithAFailingServiceStillShowsBoth", "help\n", {{"help", {4, ""}}},
                  "Server command failed with status: 4\n" + kTopLevelHelp +
                      "\nServer-side command(s):\n\t\n",
                  {"help"}},
        PrintCase{"ServerLineShowsTheReply", "server:hmd.info\n", {{"hmd.info", {0, "DK9"}}},
                  "DK9\n", {"hmd.info"}},
        PrintCase{"ServerLineSendsTheRestAsIs", "server:  two  words \n", {}, "",
                  {"  two  words "}},
        PrintCase{"EmptyServerLineSendsAnEmptyCommand", "server:\n", {}, "", {""}},
        PrintCase{"ServerLineFailing", "server:bad\n", {{"bad", {3, "oops"}}},
                  "Server command failed with status: 3\noops\n", {"bad"}},
        PrintCase{"ServerHelpLineIsNotTabbed", "server:help\n", {{"help", {0, "a\nb"}}},
                  "a\nb\n", {"help"}},
        PrintCase{"WindowsLineEndOnAServerLine", "server:ping\r\n", {{"ping", {0, "pong"}}},
                  "pong\n", {"ping"}},
        PrintCase{"ServerReplyCannotSteerTheTerminal", "server:x\n",
                  {{"x", {0, "a\x1b]0;t\x07\x1b[2J\rb\r\n\tc\xc2\x9b"}}},
                  "a\\x1B]0;t\\x07\\x1B[2J\\x0Db\r\n\tc\\xC2\\x9B\n", {"x"}},
        PrintCase{"ServiceHelpCannotSteerTheTerminal", "help nothing\n",
                  {{"help nothing", {0, "x\x1b[2J\ny"}}},
                  "\nServer-side command(s):\n\tx\\x1B[2J\n\ty\n", {"help nothing"}},
        PrintCase{"WindowsLineEndOnAHelpLine", "help layerhud select\r\n", {},
                  "select <layer-number>\n", {}}),
    CaseName);

class PrintingWithoutServerCommands : public LoopTest,
                                      public ::testing::WithParamInterface<PrintCase> {};

// With "-d", no user command reaches the service; server lines get an error instead, and a plain
// help prints only the local part.
TEST_P(PrintingWithoutServerCommands, NeverAsksTheService) {
  const PrintCase& c = GetParam();
  EXPECT_EQ(Run(c.input, {"-d"}), 0);
  EXPECT_EQ(output.Text(), "=> " + c.printed + "=> ");
  EXPECT_TRUE(server.UserCommands().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PrintingWithoutServerCommands,
    ::testing::Values(
        PrintCase{"HelpIsLocalOnly", "help\n", {}, kTopLevelHelp + "\n", {}},
        PrintCase{"HelpAboutAnUnknownPathPrintsNothing", "help nothing\n", {}, "", {}},
        PrintCase{"HelpMe", "helpme\n", {}, "Error: Invalid Command\n", {}},
        PrintCase{"ServerLine", "server:ping\n", {}, "   Error: Server commands not allowed!\n", {}},
        PrintCase{"EmptyServerLine", "server:\n", {}, "   Error: Server commands not allowed!\n", {}},
        PrintCase{"RefusedServerLineAfterMissingArguments", "layerhud select\nserver:x\n", {},
                  "   Error: Missing Arguments\n=>    Error: Server commands not allowed!\n", {}}),
    CaseName);

// Exit disconnects before it shuts the runtime down, and the line after it is never run, so no
// setter is called.
TEST_F(LoopTest, ExitRunsTheExitStepsAndNothingAfterIt) {
  EXPECT_EQ(Run("exit\nlayerhud select 1\n"), 0);
  EXPECT_EQ(output.Text(), "=> ");
  EXPECT_TRUE(Setters().empty());
  EXPECT_EQ(journal, (std::vector<std::string>{"server.Disconnect", "runtime.Shutdown"}));
  EXPECT_FALSE(server.connected);
}

TEST_F(LoopTest, ExitIgnoresWordsAfterIt) {
  EXPECT_EQ(Run("exit now\nlayerhud select 1\n"), 0);
  EXPECT_TRUE(Setters().empty());
}

// Empty input gives the same single prompt and the same two exit steps, in the same order, as an
// explicit exit.
TEST_F(LoopTest, EndOfInputEndsTheShellExactlyAsExitDoes) {
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(output.Text(), "=> ");
  EXPECT_EQ(journal, (std::vector<std::string>{"server.Disconnect", "runtime.Shutdown"}));
}

// Two prompts: one before the unfinished line and one before the end that follows it. The line
// still sets the layer, and shutdown runs once.
TEST_F(LoopTest, ALastLineWithoutLineFeedRunsBeforeTheEnd) {
  EXPECT_EQ(Run("layerhud select 2"), 0);
  EXPECT_EQ(output.Text(), "=> => ");
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 2)"}));
  EXPECT_EQ(runtime.shutdowns, 1);
}

// With "-d", the order is reversed: shutdown comes first and the link made at start-up is closed
// afterwards. It is the only connect attempt.
TEST_F(LoopTest, WithoutServerCommandsExitLeavesTheStartUpLinkToTheStateToClose) {
  EXPECT_EQ(Run("exit\n", {"-d"}), 0);
  EXPECT_EQ(journal, (std::vector<std::string>{"runtime.Shutdown", "server.Disconnect"}));
  EXPECT_EQ(server.connectAttempts, 1);
}

// The carriage return must be stripped before parsing, or "true\r" would not parse and
// "is-recording" would not print "true".
TEST_F(LoopTest, AWindowsLineEndDoesNotBecomePartOfTheLastWord) {
  EXPECT_EQ(Run("service enable-recording true\r\nservice is-recording\r\n"), 0);
  EXPECT_EQ(output.Text(), "=> => true\n=> ");
}

// "perfhud" plus 1016 spaces is 1023 bytes, a whole piece, so it runs as the bare group and prints
// nothing. "layerhud select 2" is then read as the next line. The 1500 x's split into 1023 and 477
// bytes, and each piece is an invalid command: five prompts in all.
TEST_F(LoopTest, ALineLongerThanTheReadLimitIsHandledAsSeveralLines) {
  const std::string first = "perfhud" + std::string(1023 - 7, ' ');
  EXPECT_EQ(Run(first + "layerhud select 2\n" + std::string(1500, 'x') + "\n"), 0);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 2)"}));
  EXPECT_EQ(output.Text(), "=> => => Error: Invalid Command\n=> Error: Invalid Command\n=> ");
}

// Two empty lines and end of input make three prompts. Before each one the two settings are read,
// fsx.Mode is sent, and the debug session is started.
TEST_F(LoopTest, TheSettingsAreRefreshedBeforeEveryPrompt) {
  EXPECT_EQ(Run("\n\n"), 0);
  EXPECT_EQ(runtime.CountCalls("GetInt(server:PerfHudModeAll, 0)"), 3u);
  EXPECT_EQ(runtime.CountCalls("GetInt(server:CompositorSaveFrameMode, 0)"), 3u);
  EXPECT_EQ(server.commands, (std::vector<std::string>(3, "fsx.Mode")));
  EXPECT_EQ(runtime.sessionStarts, 3) << "the debug session is started before every prompt";
}

// Each failed start prints kRetry and pauses 3000 ms before the next try. The first failure brings
// the note, and the later -3011 and -3002 do not repeat it. Three failures and one success make
// four starts, and the settings are read only once, after the success.
TEST_F(LoopTest, TheDebugSessionIsRetriedEveryThreeSecondsWithTheNoteOnce) {
  runtime.sessionResults = {-3002, -3011, -3002};
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(output.Text(), kRetry + kNote + kRetry + kRetry + "=> ");
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>(3, 3000ms)));
  EXPECT_EQ(runtime.sessionStarts, 4);
  EXPECT_EQ(runtime.CountCalls("GetInt(server:PerfHudModeAll, 0)"), 1u)
      << "nothing is refreshed while the session is down";
}

// Start results for the fake runtime, taken one per attempt; an empty list means the first start
// succeeds, as the last case shows.
struct RetryCase {
  std::deque<int32_t> results;
  std::string printed;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.results); }

class DebugSessionRetry : public LoopTest, public ::testing::WithParamInterface<RetryCase> {};

// One pause per failed result. The note follows the first -3011 or -3002 result, while -3000,
// -3001 and -1004 print only kRetry.
TEST_P(DebugSessionRetry, ShowsTheNoteOnlyForAVersionMismatch) {
  runtime.sessionResults = GetParam().results;
  EXPECT_EQ(Run(""), 0);
  EXPECT_EQ(output.Text(), GetParam().printed + "=> ");
  EXPECT_EQ(sleeps.size(), GetParam().results.size());
}

INSTANTIATE_TEST_SUITE_P(
    Results, DebugSessionRetry,
    ::testing::Values(RetryCase{{-3011}, kRetry + kNote}, RetryCase{{-3000, -3001, -1004}, kRetry + kRetry + kRetry},
                      RetryCase{{-3000, -3011, -3002}, kRetry + kRetry + kNote + kRetry},
                      RetryCase{{}, ""}));

// Here the second prompt's start fails with -3000 and is retried, then fails with -3002, which
// brings the note before the second prompt is shown.
TEST_F(LoopTest, TheDebugSessionIsRestartedBeforeEveryPromptNotOnlyTheFirst) {
  runtime.sessionResults = {0, -3000, 0, -3002};
  EXPECT_EQ(Run("\n\n"), 0);
  EXPECT_EQ(output.Text(), "=> " + kRetry + "=> " + kRetry + kNote + "=> ");
}

// Failing both at start-up and at the first prompt ends the shell with -1, before any prompt and
// without a runtime shutdown.
TEST_F(LoopTest, AnUnreachableServiceEndsTheShellWhenServerCommandsAreOn) {
  server.connectResults = {1, 1};
  EXPECT_EQ(Run("exit\n"), -1);
  EXPECT_EQ(output.Text(),
            kUnreachable + kUnreachable + "Failed to connect to service for server commands\n");
  EXPECT_EQ(server.connectAttempts, 2);
  EXPECT_EQ(runtime.shutdowns, 0);
}

// One failed connect at start-up is only reported; the retry before the first prompt succeeds, so
// the server line is sent.
TEST_F(LoopTest, AServiceThatComesUpByTheFirstPromptIsUsed) {
  server.connectResults = {1};
  EXPECT_EQ(Run("server:ping\n"), 0);
  EXPECT_EQ(output.Text(), kUnreachable + "=> => ");
  EXPECT_EQ(server.UserCommands(), (std::vector<std::string>{"ping"}));
}

// With "-d", the failed start-up connect is not retried, and local commands still run.
TEST_F(LoopTest, WithoutServerCommandsAnUnreachableServiceIsNoObstacle) {
  server.connectResults = {1};
  EXPECT_EQ(Run("layerhud select 2\n", {"-d"}), 0);
  EXPECT_EQ(output.Text(), kUnreachable + "=> => ");
  EXPECT_EQ(server.connectAttempts, 1);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 2)"}));
}

// The true in the answer makes the fake drop the link after replying "bye"; the second connect
// attempt reopens it before the next prompt, so "ping" is still sent.
TEST_F(LoopTest, AClosedLinkIsReopenedBeforeTheNextPrompt) {
  server.answers["drop"] = {0, "bye", true};
  EXPECT_EQ(Run("server:drop\nserver:ping\n"), 0);
  EXPECT_EQ(output.Text(), "=> bye\n=> => ");
  EXPECT_EQ(server.connectAttempts, 2);
  EXPECT_EQ(server.UserCommands(), (std::vector<std::string>{"drop", "ping"}));
}

// A service that takes the link but never answers the switch into debug mode.
TEST_F(LoopTest, ASilentServiceHoldsThePromptOnlyBrieflyAndThenNotAtAll) {
  // Twenty silent connects covers every attempt the run can make.
  server.silentConnects = std::deque<bool>(20, true);
  EXPECT_EQ(Run("layerhud select 1\nlayerhud select 2\n\n"), 0);
  EXPECT_EQ(server.answerLimits, (std::vector<std::chrono::milliseconds>{10000ms, 1000ms}))
      << "start-up waits its full limit; the first prompt about a second; the next ones, within "
         "the pause, not at all";
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 1)",
                                                 "SetInt(LayerHudCurrentLayer, 2)"}));
  EXPECT_EQ(output.Text(), "=> => => => ");
}

TEST_F(LoopTest, TheServiceIsAskedAgainAfterAPauseThatDoublesWhileItStaysSilent) {
  server.silentConnects = std::deque<bool>(20, true);
  // The clock moves only by the waits: prompts at 0, 1, 2, 5, 6 and 13 seconds.
  EXPECT_EQ(Run("wait 1\nwait 1\nwait 3\nwait 1\nwait 7\n"), 0);
  // Asked at 0 (pause 2 s), 2 (pause 4 s), 6 (pause 8 s); not at 1, 5 or 13.
  EXPECT_EQ(server.connectAttempts, 1 + 3);
  // At 13 s, the 8 s pause that began at 6 s lasts until 14 s, so there is no attempt there. The
  // last attempt, at 6 s, used the per-prompt answer limit.
  EXPECT_EQ(server.answerLimits.back(), Knobshell::kPromptServiceAnswerLimit);
}

TEST_F(LoopTest, AServiceThatAnswersAgainStartsThePausesOver) {
  // Silent at start-up and at the first prompt (0 s, pause 2 s); answering at the second (2 s),
  // which drops the link after its line; silent again at the third (2 s, pause 2 s again, not 4).
  server.silentConnects = {true, true, false, true};
  server.answers["drop"] = {0, "bye", true};
  // Start-up and 0 s are silent; at 2 s the service answers, and "drop" closes the link; the third
  // prompt, also at 2 s, is silent again with a fresh 2 s pause, which is over by the fourth
  // prompt at 5 s.
  EXPECT_EQ(Run("wait 2\nserver:drop\nwait 3\n"), 0);
  EXPECT_EQ(server.connectAttempts, 5) << "asked again at the fourth prompt (5 s)";
  EXPECT_EQ(server.UserCommands(), (std::vector<std::string>{"drop"}));
}

// The second prompt falls within the pause, so it makes no attempt; the server line then makes its
// own attempt with the full 10000 ms limit, and the silent fake gives status 5.
TEST_F(LoopTest, AServerLineDuringThePauseMayWaitTheFullLimitOnce) {
  server.silentConnects = std::deque<bool>(20, true);
  EXPECT_EQ(Run("\nserver:ping\n"), 0);
  EXPECT_EQ(server.answerLimits,
            (std::vector<std::chrono::milliseconds>{10000ms, 1000ms, 10000ms}));
  EXPECT_EQ(output.Text(), "=> => Server command failed with status: 5\n=> ");
}

// With "-d", the link dropped by the first prompt's fsx.Mode answer is not reopened, so later
// prompts send no query.
TEST_F(LoopTest, WithoutServerCommandsAClosedLinkStaysClosed) {
  server.answers["fsx.Mode"] = {0, "off", true};
  EXPECT_EQ(Run("\n\n", {"-d"}), 0);
  EXPECT_EQ(server.connectAttempts, 1);
  EXPECT_EQ(server.commands.size(), 1u) << "only the first prompt had a link to ask";
}

TEST_F(LoopTest, HostileLinesAreRefusedWithoutHarm) {
  // Lines with NUL bytes, non-UTF-8 bytes, bare dashes, an int overflow, nan and inf, a 3000-digit
  // number and printf format text.
  const std::string lines = std::string("layerhud select 4\0junk\n", 23) +
                            std::string("\0\0\0\n", 4) + "\xff\xfe server:\n" + "-\n" +
                            "--\n" + "help -- --\n" + "layer select 2147483648\n" +
                            "stereohud set-color nan inf -inf 1\n" + "help\t\n" +
                            "perfhud set-mode " + std::string(3000, '9') + "\n" +
                            "service set-recording-file %s%n%x\n";
  server.answers["help\t"] = {0, std::string("\n\n\0\n", 4)};
  EXPECT_EQ(Run(lines), 0);
  // Only the first line sets anything, layer 4; the other numeric lines are refused without a
  // setter call.
  EXPECT_EQ(runtime.CallsStartingWith("SetInt"),
            (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 4)"}));
  // Format text is stored literally as the file name, and a single shutdown shows that the loop
  // ran to the end.
  EXPECT_EQ(runtime.strings["server:RecordingFileName"], "%s%n%x");
  EXPECT_EQ(runtime.shutdowns, 1);
}

struct IndentCase {
  std::string reply;
  std::string indented;
};

void PrintTo(const IndentCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.reply); }

class ServerHelpIndent : public ::testing::TestWithParam<IndentCase> {};

// A tab follows every line feed except the last byte: "a\nb" becomes "a\n\tb", while "\n\n"
// becomes "\n\t\n", so an empty line in the middle gets a tab as well.
TEST_P(ServerHelpIndent, PutsATabAfterEveryLineFeedButAFinalOne) {
  EXPECT_EQ(Knobshell::IndentServerHelp(GetParam().reply), GetParam().indented);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ServerHelpIndent,
    ::testing::Values(IndentCase{"", ""}, IndentCase{"\n", "\n"}, IndentCase{"a", "a"},
                      IndentCase{"a\nb", "a\n\tb"}, IndentCase{"a\nb\n", "a\n\tb\n"},
                      IndentCase{"a\n\nb\n", "a\n\t\n\tb\n"}, IndentCase{"\n\n", "\n\t\n"}));

}  // namespace
