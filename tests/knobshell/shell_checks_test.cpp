// What the shell adds for someone typing and for scripts: refusals of lines a command would
// misread, -e, wait, a script's runtime that never starts, unreadable command files, and the
// service link opened again before a server line.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "knobshell/app/command_loop.h"
#include "knobshell/shell/command_interrupt.h"
#include "tests/knobshell/shell_fixture.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using KnobshellTest::FakeServerChannel;
using KnobshellTest::kHint;
using KnobshellTest::kRetry;
using KnobshellTest::kNote;
using KnobshellTest::kUnreachable;
using KnobshellTest::LoopTest;
using KnobshellTest::TemporaryFile;

// One row run twice: typed at a terminal and piped. The piped setters can differ from the typed
// ones because piped lines run as before, so "perfhud set-mode 3abc" sets 3 when piped but nothing
// when typed.
struct RefusalCase {
  const char* name;
  std::string lines;
  std::string refusal;                // standard error when the lines are typed
  std::vector<std::string> setters;   // made when they are typed
  std::vector<std::string> scripted;  // made when the same lines come from a pipe
};

// gtest finds this by argument lookup and prints a failing case by its name rather than as raw
// bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Each case gets a fresh fixture, so errors, output and the runtime's calls start empty for both
// tests.
class Refusals : public LoopTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused typed line still leaves status 0. The refusal goes to `errors`, and none of the row's
// refused setters are made.
TEST_P(Refusals, TypedLinesAreRefusedWithOneLineAndNotRun) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(Run(c.lines, {}, /*terminal=*/true), 0);
  EXPECT_EQ(errors.Text(), c.refusal);
  EXPECT_EQ(Setters(), c.setters);
  EXPECT_EQ(output.Text().find("stoi"), std::string::npos) << "the refusal replaces it";
  EXPECT_EQ(output.Text().find("stof"), std::string::npos) << "the refusal replaces it";
}

// Piped, only lines starting with wait write to errors. The others run with whatever the command
// makes of them, e.g. "yes" turns into SetBool(..., 0).
TEST_P(Refusals, PipedLinesRunAsTheyAlwaysDid) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(Run(c.lines), 0);
  // wait is the shell's own new word: it explains itself wherever the line came from.
  EXPECT_EQ(errors.Text(), c.lines.starts_with("wait") ? c.refusal : "");
  EXPECT_EQ(Setters(), c.scripted);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Refusals,
    ::testing::Values(
        RefusalCase{"ModeOutOfRange", "perfhud set-mode 9\n",
                    "perfhud set-mode: mode 9 is out of range 0..6\n", {}, {}},
        RefusalCase{"ModeNoNumber", "perfhud set-mode abc\n",
                    "perfhud set-mode: expected a whole number from 0 to 6 for mode, got \"abc\"\n",
                    {}, {}},
        RefusalCase{"ModeTrailingText", "perfhud set-mode 3abc\n",
                    "perfhud set-mode: expected a whole number from 0 to 6 for mode, got \"3abc\"\n",
                    {}, {"SetInt(server:PerfHudModeAll, 3)"}},
        RefusalCase{"BooleanWord", "stereohud show-guide yes\n",
                    "stereohud show-guide: expected true or false, got \"yes\"\n", {},
                    {"SetBool(DebugHudStereoGuideInfoEnable, 0)"}},
        RefusalCase{"NoLayerSelected", "layer select 20\nlayer show false\n",
                    "layer show: no layer selected (select 0..15 first)\n", {}, {}},
        RefusalCase{"ChoiceIsCaseSensitive", "layer set-filtering-mode Normal\n",
                    "layer set-filtering-mode: expected normal, hq or default, got \"Normal\"\n", {},
                    {"SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 0])"}},
        RefusalCase{"NotANumber", "stereohud set-size 1 nan\n",
                    "stereohud set-size: expected a number for height, got \"nan\"\n", {},
                    {"SetFloatArray(DebugHudStereoGuideSize2f, [1, nan])"}},
        RefusalCase{"NumberTooLarge", "service set-pixels-per-display-pixel 1e40\n",
                    "service set-pixels-per-display-pixel: expected a number for pixels per "
                    "display pixel, got \"1e40\"\n",
                    {}, {}},
        RefusalCase{"IntegerTooLarge", "layerhud set-mode 2147483648\n",
                    "layerhud set-mode: expected a whole number for mode, got \"2147483648\"\n", {},
                    {}},
        RefusalCase{"WaitNoNumber", "wait soon\n",
                    "wait: expected seconds from 0 to 3600, got \"soon\"\n", {}, {}},
        RefusalCase{"WaitTooLong", "wait 3600.5\n",
                    "wait: expected seconds from 0 to 3600, got \"3600.5\"\n", {}, {}},
        RefusalCase{"WaitNothing", "wait\n", "wait: expected seconds from 0 to 3600, got nothing\n",
                    {}, {}},
        // The word after wait is taken as it is, not sorted out as an option word.
        RefusalCase{"WaitNegative", "wait -1\n", "wait: expected seconds from 0 to 3600, got \"-1\"\n",
                    {}, {}},
        RefusalCase{"Accepted", "perfhud set-mode 6\nlayer select 15\nlayer show false\n", "",
                    {"SetInt(server:PerfHudModeAll, 6)",
                     "SetFloatArray(server:LayerModifier, [15, 0, 0, 0, 0])"},
                    {"SetInt(server:PerfHudModeAll, 6)",
                     "SetFloatArray(server:LayerModifier, [15, 0, 0, 0, 0])"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only with standard output at a terminal does the usage grow the -e line. The check looks at the
// start and the end only.
TEST_F(LoopTest, AtATerminalTheUsageListsTheNewOptionsToo) {
  outputIsTerminal = true;
  EXPECT_EQ(Run("", {"-h"}), 0);
  EXPECT_TRUE(output.Text().starts_with("USAGE: CLI [OPTIONS]\n\n")) << output.Text();
  EXPECT_TRUE(output.Text().ends_with(
      "   -d|--disable-server-commands   Disable generic server-side string commands\n"
      "   -e|--stop-on-error             End at the first failed command, with status 1\n"))
      << output.Text();
}

// terminal=true makes standard input a terminal, but outputIsTerminal stays false, so the usage
// keeps its header and three option lines.
TEST_F(LoopTest, UsageIntoAFileIsTheClassicFourLinesEvenWhenTypedAtATerminal) {
  EXPECT_EQ(Run("", {"-h"}, /*terminal=*/true), 0);
  EXPECT_EQ(output.Text(),
            "USAGE: CLI [OPTIONS]\n\n"
            "   -h|--help                      Print this help message\n"
            "   -f|--file FILE                 Specify a file that contains debug commands\n"
            "   -d|--disable-server-commands   Disable generic server-side string commands\n");
}

// Missing arguments and unknown words keep their own messages on output, and nothing is written to
// errors. The hint comes first because server commands are on.
TEST_F(LoopTest, TypedRefusalsKeepThePartsOwnMessages) {
  EXPECT_EQ(Run("perfhud set-mode\nbogus\n", {}, true), 0);
  EXPECT_EQ(output.Text(), kHint + "=>    Error: Missing Arguments\n=> Error: Invalid Command\n=> ");
  EXPECT_EQ(errors.Text(), "");
}

struct StopCase {
  const char* name;
  std::string third;  // the failing third line
  std::string printed;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StopOnError : public LoopTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopOnError, EndsAtTheFirstFailedLineWithStatusOneAfterTheExitSteps) {
  const StopCase& c = GetParam();
  server.answers["bad"] = {3, "no"};
  TemporaryFile script("layerhud select 1\n\nlayerhud set-mode 2\n" + c.third +
                       "\nlayerhud select 5\n");
  EXPECT_EQ(Run("", {"-e", "-f", script.Path()}), 1);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 1)",
                                                 "SetInt(LayerHudMode, 2)"}));
  EXPECT_TRUE(output.Text().ends_with(c.printed + "ERROR: line 4: " + c.third + "\n"))
      << output.Text();
  EXPECT_EQ(runtime.shutdowns, 1) << "the shell ends as exit ends it";
}

// Five ways a line fails, all ending the script under -e. A refused value prints only the prompt,
// and a service status of 3 prints the status and the reply "no".
INSTANTIATE_TEST_SUITE_P(
    Failures, StopOnError,
    ::testing::Values(StopCase{"Unknown", "bogus", "=> Error: Invalid Command\n"},
                      StopCase{"Missing", "layerhud select", "=>    Error: Missing Arguments\n"},
                      StopCase{"Refused", "perfhud set-mode 9", "=> "},
                      StopCase{"RuntimeRefused", "stereohud reset", "=> TODO: Implement!\n"},
                      StopCase{"ServiceRefused", "server:bad",
                               "=> Server command failed with status: 3\nno\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without -e, "bogus" and "set-mode 9" are passed over, "select 5" still runs, the status is 0 and
// nothing is written to errors.
TEST_F(LoopTest, WithoutStopOnErrorFailedLinesStillEndWithZero) {
  TemporaryFile script("bogus\nperfhud set-mode 9\nlayerhud select 5\n");
  EXPECT_EQ(Run("", {"-f", script.Path()}), 0);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 5)"}));
  EXPECT_EQ(errors.Text(), "");
}

// Seconds may be fractional and surrounded by extra spaces: 1.5 becomes 1500ms and 0.25 becomes
// 250ms. 3600 is inclusive and becomes 3600000ms. Five prompts: one per line and one at end of
// input.
TEST_F(LoopTest, WaitPausesForTheSecondsGiven) {
  EXPECT_EQ(Run("wait 1.5\n  wait   0.25\nwait 0\nwait 3600\n"), 0);
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{1500ms, 250ms, 0ms, 3600000ms}));
  EXPECT_EQ(output.Text(), "=> => => => => ");
}

// Builds the expected output for `times` identical retry lines.
std::string Repeated(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t i = 0; i < times; ++i) {
    repeated += text;
  }
  return repeated;
}

// Printed once when the wait limit is reached, naming the last failure.
const std::string kSignCheckGiveUp =
    "ERROR: Unable to start debug session: vlmError_LibSignCheck (-3021): the runtime library's "
    "signature check failed\n";

// Commands from a file or a pipe: nobody is there to wait, so the runtime gets the limit.
class UntypedRuntimeWait : public LoopTest, public ::testing::WithParamInterface<bool> {
 protected:
  // true writes the lines to a file kept in script_ so it exists for the whole run, false feeds
  // them on standard input.
  int RunScript(const std::string& lines) {
    if (GetParam()) {
      script_ = std::make_unique<TemporaryFile>(lines);
      return Run("", {"-f", script_->Path()});
    }
    return Run(lines);
  }

 private:
  std::unique_ptr<TemporaryFile> script_;
};

// 50 failures is more than are used. Each failed start sleeps 3000ms on the fake clock, so 10
// sleeps reach the 30s limit. The 11th start fails at the limit, and the shell prints 10 retry
// lines plus the reason and returns 1 without running the line.
TEST_P(UntypedRuntimeWait, GivesUpWithTheReasonOnceTheRuntimeFailedForTheLimit) {
  runtime.sessionResults = std::deque<int32_t>(50, -3021);
  EXPECT_EQ(RunScript("layerhud select 1\n"), 1);
  EXPECT_EQ(Knobshell::kRuntimeWaitLimit, 30s);
  EXPECT_EQ(output.Text(), Repeated(kRetry, 10) + kSignCheckGiveUp);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(10, 3000ms));
  EXPECT_EQ(runtime.sessionStarts, 11) << "the last attempt is made at the limit";
  EXPECT_TRUE(Setters().empty());
  EXPECT_EQ(runtime.shutdowns, 1) << "the shell ends as exit ends it";
}

// With a 10s limit, three 3000ms sleeps reach 9s. The last sleep is cut to 1000ms so the clock
// lands exactly on 10s.
TEST_P(UntypedRuntimeWait, TheLastRetryWaitsOnlyUntilTheLimit) {
  timing.runtimeWaitLimit = 10s;
  runtime.sessionResults = std::deque<int32_t>(50, -3021);
  EXPECT_EQ(RunScript("layerhud select 1\n"), 1);
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{3000ms, 3000ms, 3000ms, 1000ms}));
  EXPECT_EQ(output.Text(), Repeated(kRetry, 4) + kSignCheckGiveUp);
}

// 9 failures sleep 27s, under 30s, then the session starts. The next 9 add another 27s, 54s in
// total, yet status is 0, so the count restarted after the success.
TEST_P(UntypedRuntimeWait, TheLimitCountsFromTheFirstFailureSinceTheSessionLastStarted) {
  std::deque<int32_t> results(9, -3001);
  results.push_back(0);
  results.insert(results.end(), 9, -3001);
  runtime.sessionResults = results;
  EXPECT_EQ(RunScript("layerhud select 1\nlayerhud select 2\n"), 0);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 1)",
                                                 "SetInt(LayerHudCurrentLayer, 2)"}));
}

// true runs from a command file and false from a pipe, and the suffix names which.
INSTANTIATE_TEST_SUITE_P(Sources, UntypedRuntimeWait, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "CommandFile" : "Pipe");
                         });

// 20 sleeps of 3000ms reach 60s, past the 30s limit, yet a typing user is never given up on. The
// 21st start answers 0 and the line runs.
TEST_F(LoopTest, SomeoneTypingIsKeptWaitingForTheRuntimePastTheLimit) {
  runtime.sessionResults = std::deque<int32_t>(20, -3021);
  EXPECT_EQ(Run("layerhud select 1\n", {"-d"}, /*terminal=*/true), 0);
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(20, 3000ms));
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 1)"}));
}

// Two failures cost 6s, well under the limit, and the script then runs as usual.
TEST_F(LoopTest, AScriptWhoseRuntimeStartsLateRunsNormally) {
  runtime.sessionResults = {-3001, -3001};
  TemporaryFile script("layerhud select 1\n");
  EXPECT_EQ(Run("", {"-f", script.Path()}), 0);
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 1)"}));
}

// The reason line follows only the first retry for a code, and a repeated -3011 prints just the
// retry line. No version note appears here.
TEST_F(LoopTest, SomeoneTypingIsToldTheReasonOnceAndTheNoteOnlyWhenTheServiceAnswers) {
  server.connectResults = {1};  // the service is not there at the start
  runtime.sessionResults = {-3011, -3011, -3011};
  EXPECT_EQ(Run("", {"-d"}, true), 0);
  const std::string reason =
      "       vlmError_ServiceConnection (-3011): the runtime could not connect to its service\n";
  EXPECT_EQ(output.Text(), kUnreachable + kRetry + reason + kRetry + kRetry + "=> ");
}

// The service is reachable (connectResults empty answers 0), so the hint comes first and -3002's
// reason is followed by kNote.
TEST_F(LoopTest, SomeoneTypingAtAReachableServiceGetsTheVersionNote) {
  runtime.sessionResults = {-3002};
  EXPECT_EQ(Run("", {}, true), 0);
  EXPECT_EQ(output.Text(), kHint + kRetry +
                               "       vlmError_LibSymbols (-3002): the runtime library lacks an "
                               "entry point this tool needs\n" +
                               kNote + "=> ");
}

// Each new code gets its reason after its first retry: -3011, then -3002 with the note. The
// repeated -3002 prints only a retry line.
TEST_F(LoopTest, SomeoneTypingGetsTheVersionNoteForAMissingEntryPointWithoutTheService) {
  server.connectResults = {1};  // the service is not there at the start
  runtime.sessionResults = {-3011, -3002, -3002};
  EXPECT_EQ(Run("", {"-d"}, true), 0);
  EXPECT_EQ(output.Text(), kUnreachable + kRetry +
                               "       vlmError_ServiceConnection (-3011): the runtime could not "
                               "connect to its service\n" +
                               kRetry +
                               "       vlmError_LibSymbols (-3002): the runtime library lacks an "
                               "entry point this tool needs\n" +
                               kNote + kRetry + "=> ");
}

// Ctrl-C as the test scripts it: each sleep is cut short or not, in turn.
class ScriptedInterrupt final : public Knobshell::CommandInterrupt {
 public:
  // Counts how often the shell installs its Ctrl-C handling.
  void Catch() override { ++catches; }
  bool Interrupted() override { return interrupted; }
  void Clear() override { interrupted = false; }
  // Takes the next scripted cut, treating an empty queue as false. `interrupted` stays set until
  // Clear, so any later sleep also reports an interruption by returning false.
  bool Sleep(std::chrono::milliseconds delay) override {
    sleeps.push_back(delay);
    const bool cut = !cutShort.empty() && cutShort.front();
    if (!cutShort.empty()) {
      cutShort.pop_front();
    }
    interrupted = interrupted || cut;
    return !interrupted;
  }
  // Counts requests to end the process by the signal.
  void EndBySignal() override { ++endsBySignal; }

  std::deque<bool> cutShort;  // per sleep, then false
  bool interrupted = false;
  int catches = 0;
  int endsBySignal = 0;
  std::vector<std::chrono::milliseconds> sleeps;
};

// The 30s wait is cut and the shell prints a newline after the prompt. The 2s wait runs in full
// only because the shell cleared the flag, which Sleep would otherwise keep reporting. Sleeps go
// through ctrlC, not the fixture's callback.
TEST_F(LoopTest, CtrlCWhileSomeoneTypingWaitsCancelsTheWaitAndTheShellGoesOn) {
  ScriptedInterrupt ctrlC;
  ctrlC.cutShort = {true};
  interrupt = &ctrlC;
  EXPECT_EQ(Run("wait 30\nlayerhud select 1\nwait 2\n", {"-d"}, /*terminal=*/true), 0);
  EXPECT_EQ(ctrlC.catches, 1);
  EXPECT_EQ(ctrlC.sleeps, (std::vector<std::chrono::milliseconds>{30000ms, 2000ms}))
      << "the next wait is not cut short by the earlier Ctrl-C";
  EXPECT_EQ(Setters(), (std::vector<std::string>{"SetInt(LayerHudCurrentLayer, 1)"}));
  EXPECT_EQ(output.Text(), "=> \n=> => => ");
  EXPECT_EQ(ctrlC.endsBySignal, 0);
}

// The first 3000ms retry sleep completes, and the second is cut after the second failed start. The
// shell stops retrying, runs its exit steps, asks EndBySignal, and returns 128 + 2, the POSIX
// SIGINT number.
TEST_F(LoopTest, CtrlCWhileSomeoneTypingWaitsForTheRuntimeLeavesInOrderThenEndsByTheSignal) {
  ScriptedInterrupt ctrlC;
  ctrlC.cutShort = {false, true};
  interrupt = &ctrlC;
  runtime.sessionResults = {-3001, -3001, -3001};
  EXPECT_EQ(Run("layerhud select 1\n", {"-d"}, /*terminal=*/true), 128 + 2);
  EXPECT_EQ(ctrlC.sleeps, std::vector<std::chrono::milliseconds>(2, 3000ms));
  EXPECT_EQ(runtime.sessionStarts, 2);
  EXPECT_TRUE(Setters().empty());
  EXPECT_EQ(runtime.shutdowns, 1) << "the exit steps ran";
  EXPECT_EQ(ctrlC.endsBySignal, 1);
}

// Piped or from -f (even with a terminal), the shell never catches Ctrl-C and sleeps through the
// fixture's callback: 2000ms, then 1000ms.
TEST_F(LoopTest, ScriptsLeaveCtrlCToTheSignal) {
  ScriptedInterrupt ctrlC;
  interrupt = &ctrlC;
  TemporaryFile script("wait 1\n");
  EXPECT_EQ(Run("wait 2\n"), 0);
  EXPECT_EQ(Run("", {"-f", script.Path()}, /*terminal=*/true), 0);
  EXPECT_EQ(ctrlC.catches, 0);
  EXPECT_TRUE(ctrlC.sleeps.empty());
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{2000ms, 1000ms}));
}

// A directory fails to open like a missing file: -1 before any session starts.
TEST_F(LoopTest, ADirectoryAsCommandFileIsRefused) {
  TemporaryFile marker("");
  const std::string folder = marker.Path() + ".d";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  EXPECT_EQ(Run("", {"-f", folder}), -1);
  EXPECT_EQ(output.Text(), "ERROR: Unable to open file: " + folder + "\n");
  EXPECT_EQ(runtime.sessionStarts, 0);
  std::filesystem::remove(folder);
}

}  // namespace
