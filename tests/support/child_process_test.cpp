/*
 * Runs small POSIX programs through RunProcess and ChildProcess and checks exit statuses, input
 * feeding, environment changes, working folders and which standard streams are terminals. It also
 * checks terminal size and modes, a line-by-line conversation through each input kind, signals,
 * and that a destroyed ChildProcess leaves no running child.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace TestSupport {
namespace {

const std::string kShell = "/bin/sh";

TEST(RunProcessTest, CollectsBothOutputsAndTheExitStatus) {
  // printf writes no newline, so out and err must match byte for byte.
  const ProcessResult r = RunProcess(kShell, {"-c", "printf out; printf err >&2; exit 3"});
  EXPECT_EQ(r.exitStatus, 3);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(RunProcessTest, WritesTheInputThenEndsIt) {
  ProcessOptions options;
  // cat blocks writing its output until the test reads, so only Collect's interleaved feeding and
  // reading lets this finish.
  options.input = std::string(200000, 'x') + "\nlast";  // more than a pipe holds at once
  const ProcessResult r = RunProcess("/bin/cat", {}, options);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, options.input);
}

TEST(RunProcessTest, ChangesTheEnvironmentOnTopOfThisProcesss) {
  ScopedEnv inherited("VLM_KIT_INHERITED", "kept");
  ScopedEnv removed("VLM_KIT_REMOVED", "here");
  ProcessOptions options;
  // One name is added; nullopt removes a name this process has through ScopedEnv.
  options.environment = {{"VLM_KIT_SET", "set"}, {"VLM_KIT_REMOVED", std::nullopt}};
  const ProcessResult r = RunProcess(
      kShell, {"-c", "printf '%s %s %s' \"$VLM_KIT_INHERITED\" \"$VLM_KIT_SET\" \"${VLM_KIT_REMOVED-gone}\""}, options);
  EXPECT_EQ(r.out, "kept set gone");
}

TEST(RunProcessTest, RunsInTheWorkingFolderOr126WhenThereIsNone) {
  TempDir folder;
  ProcessOptions options;
  options.workingFolder = folder.Path();
  // pwd -P prints the physical path, so the expectation is canonicalised too, in case the
  // temporary folder sits under a symbolic link.
  EXPECT_EQ(RunProcess("/bin/pwd", {"-P"}, options).out, std::filesystem::canonical(folder.Path()).string() + "\n");
  options.workingFolder = folder / "missing";
  // chdir fails in the child, which exits with 126 before execve.
  EXPECT_EQ(RunProcess("/bin/pwd", {}, options).exitStatus, 126);
}

TEST(RunProcessTest, AProgramThatCannotBeExecutedEndsWith127) {
  TempDir folder;
  // execve fails, and the child reaches _exit(127).
  EXPECT_EQ(RunProcess(folder / "missing", {}).exitStatus, 127);
}

TEST(RunProcessTest, AProgramStillRunningAtTheLimitIsKilled) {
  ProcessOptions options;
  options.timeoutMs = 200;
  const ProcessResult r = RunProcess("/bin/sleep", {"60"}, options);
  EXPECT_TRUE(r.timedOut);
  // SIGKILL is 9, so 137.
  EXPECT_EQ(r.exitStatus, 128 + SIGKILL);
}

// Which of the child's standard streams are terminals, as its exit status: input 1, output 2,
// error 4.
struct StreamsCase {
  const char* name;
  Streams streams;
  // The sum of the bits; for example, Console has input 1 + output 2 = 3.
  int terminals;
};

class StreamsTest : public ::testing::TestWithParam<StreamsCase> {};

TEST_P(StreamsTest, TheChildsStreamsAreTheTerminalsTheOptionNames) {
  ProcessOptions options;
  options.streams = GetParam().streams;
  const ProcessResult r =
      RunProcess(kShell, {"-c", "s=0; [ -t 0 ] && s=$((s+1)); [ -t 1 ] && s=$((s+2)); [ -t 2 ] && s=$((s+4)); exit $s"},
                 options);
  // The script adds each bit that `[ -t n ]` reports and exits with the sum.
  EXPECT_EQ(r.exitStatus, GetParam().terminals);
}

INSTANTIATE_TEST_SUITE_P(Options, StreamsTest,
                         ::testing::Values(StreamsCase{"Pipes", Streams::Pipes, 0},
                                           StreamsCase{"TerminalInput", Streams::TerminalInput, 1},
                                           StreamsCase{"Console", Streams::Console, 3},
                                           StreamsCase{"Terminal", Streams::Terminal, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunProcessTest, ATerminalHasTheSizeAskedForAndCarriesBothOutputs) {
  ProcessOptions options;
  options.streams = Streams::Terminal;
  options.terminalRows = 50;
  options.terminalColumns = 200;
  const ProcessResult r = RunProcess(kShell, {"-c", "stty size; printf err >&2"}, options);
  EXPECT_EQ(r.exitStatus, 0);
  // The terminal's output processing turns stty's newline into \r\n, and `err` follows on the same
  // terminal.
  EXPECT_EQ(r.out, "50 200\r\nerr");
  // With Terminal, error goes to the terminal, not a pipe.
  EXPECT_EQ(r.err, "");
}

// A child the test talks to line by line, through each kind of input.
class ConversationTest : public ::testing::TestWithParam<Streams> {};

TEST_P(ConversationTest, WhatIsWrittenComesBackAndTheEndOfInputEndsTheChild) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(kShell, {"-c", "while read line; do echo \"got $line\"; done; echo done >&2"},
                          {.streams = GetParam()}));
  ASSERT_TRUE(child.Write("one\n"));
  ASSERT_TRUE(child.WaitForOutput("got one", 10000)) << child.Output();
  // Marks where the answer to "two" can begin, so the earlier "got one" is not matched again.
  const size_t from = child.Output().size();
  ASSERT_TRUE(child.Write("two\n"));
  ASSERT_TRUE(child.WaitForOutput("got two", 10000, from)) << child.Output();
  EXPECT_FALSE(child.WaitForOutput("got one", 0, from)) << "only what came after `from` counts";
  // On a pipe the input closes; on a terminal ^D makes `read` fail. Either way the loop ends.
  child.EndInput();
  // WaitForExit drains after reaping, so the last line on standard error is already collected.
  EXPECT_EQ(child.WaitForExit(10000), 0);
  EXPECT_EQ(child.Errors(), "done\n") << "what the child wrote last is collected";
  EXPECT_EQ(child.Output().find("one\ntwo"), std::string::npos) << "the test's typing is not echoed";
}

// Terminal is not a case here because its echo would put the test's typing into Output.
INSTANTIATE_TEST_SUITE_P(Inputs, ConversationTest,
                         ::testing::Values(Streams::Pipes, Streams::TerminalInput, Streams::Console),
                         [](const auto& info) {
                           switch (info.param) {
                             case Streams::Pipes: return std::string("Pipes");
                             case Streams::TerminalInput: return std::string("TerminalInput");
                             case Streams::Console: return std::string("Console");
                             case Streams::Terminal: return std::string("Terminal");
                           }
                           // Reached only for a value outside the enum.
                           return std::string();
                         });

TEST(ChildProcessTest, ASignalEndsTheChildWith128PlusTheSignal) {
  ChildProcess child;
  // exec replaces the shell with sleep, so the signal reaches sleep itself.
  ASSERT_TRUE(child.Start(kShell, {"-c", "echo ready; exec sleep 60"}));
  ASSERT_TRUE(child.WaitForOutput("ready\n", 10000));
  // With a timeout of 0 there is one waitpid check, then nullopt because the child still runs.
  EXPECT_EQ(child.WaitForExit(0), std::nullopt) << "still running";
  ASSERT_TRUE(child.Signal(SIGTERM));
  // SIGTERM is 15, so 143.
  EXPECT_EQ(child.WaitForExit(10000), 128 + SIGTERM);
  // pid_ is -1 once reaped, so Signal returns false without calling kill.
  EXPECT_FALSE(child.Signal(SIGTERM)) << "nothing left to signal";
}

TEST(ChildProcessTest, WaitingForOutputEndsWhenTheChildClosesItsOutput) {
  ChildProcess child;
  ASSERT_TRUE(child.Start(kShell, {"-c", "printf partial"}));
  // printf exits without the text, so its closed output ends the wait, not the 10 second limit.
  EXPECT_FALSE(child.WaitForOutput("never", 10000));
  EXPECT_EQ(child.Output(), "partial");
}

TEST(ChildProcessTest, TheTerminalsModesAreTheChildsAndStartWithoutEcho) {
  ChildProcess child;
  // `read line` keeps the child alive so its modes can be read; the destructor kills it.
  ASSERT_TRUE(child.Start(kShell, {"-c", "stty raw; echo switched; read line"}, {.streams = Streams::Console}));
  // Console turned echo off before the program started.
  EXPECT_EQ(child.TerminalModesAtStart().c_lflag & ECHO, 0u);
  ASSERT_TRUE(child.WaitForOutput("switched", 10000));
  termios now{};
  ASSERT_TRUE(child.TerminalModes(now));
  // stty raw cleared ICANON on the slave, and the master side reads the same modes.
  EXPECT_EQ(now.c_lflag & ICANON, 0u) << "the child's own change";
  EXPECT_NE(child.TerminalModesAtStart().c_lflag & ICANON, 0u);
  ASSERT_GE(child.TerminalFd(), 0);
}

TEST(ChildProcessTest, ADestroyedChildProcessKillsItsChild) {
  pid_t pid = -1;
  {
    ChildProcess child;
    ASSERT_TRUE(child.Start(kShell, {"-c", "echo ready; exec sleep 60"}));
    ASSERT_TRUE(child.WaitForOutput("ready\n", 10000));
    pid = child.Pid();
  }
  // kill with signal 0 only checks that the process exists; it fails once the destructor has
  // killed and reaped it.
  EXPECT_NE(kill(pid, 0), 0) << "killed and reaped";
}

}  // namespace
}  // namespace TestSupport
