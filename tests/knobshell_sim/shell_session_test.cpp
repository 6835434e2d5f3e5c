// The knobshell program end to end against vlm-service and its signed runtime library: help with
// and without the service's part, "server:" lines, a refused runtime library, a service that is not
// there, and a service that restarts while the shell runs.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/knobshell_sim/knobshell_sim_fixture.h"

namespace KnobshellSim {
namespace {

using TestSupport::ChildProcess;
using TestSupport::Streams;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The service's own help, laid out as the shell shows it: a tab after every inner line feed.
std::string IndentedServiceHelp() {
  // Starting at -1, the status only passes the check below if AskService writes 0 into it.
  int64_t status = -1;
  const std::string help = AskService("help", status);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(help.empty());
  std::string indented;
  // A tab follows each line feed except a final one, so "a\nb\n" becomes "a\n\tb\n" and the block
  // ends without a dangling tab.
  for (size_t i = 0; i < help.size(); ++i) {
    indented += help[i];
    if (help[i] == '\n' && i + 1 < help.size()) indented += '\t';
  }
  return indented;
}

// ShellSessionTest adds nothing to ServiceTest; it only gives these tests their own suite name.
class ShellSessionTest : public ServiceTest {};

TEST_F(ShellSessionTest, HelpFromACommandFileShowsTheServiceHelpIndentedUnderTheLocalList) {
  StartService();
  const std::string serviceHelp = IndentedServiceHelp();
  // With a one-line help, indenting would change nothing, and the expected transcript could not
  // tell an indented block from a plain one.
  ASSERT_NE(serviceHelp.find('\n'), std::string::npos) << "the service's help should have several lines";
  // With -f and an empty standard input, the commands come only from the written file, so the
  // transcript has one prompt per file line.
  const auto r = RunShell({"-f", WriteFile("commands.txt", "help\nexit\n")}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // Expected shape: the local list, then a "Server-side command(s):" heading with the service's
  // help tab-indented under it, then the prompt for exit and kLinkClosed.
  EXPECT_EQ(r.out, "=> " + kTopLevelHelp + "\nServer-side command(s):\n\t" + serviceHelp + "\n=> " + kLinkClosed);
}

TEST_F(ShellSessionTest, HelpWithServerCommandsDisabledShowsOnlyTheLocalListAndRefusesServerLines) {
  StartService();
  int64_t status = -1;
  const std::string modeBefore = AskService("fsx.Mode", status);
  // The starting mode must differ from Sim45, so that the later equality with modeBefore shows the
  // refused lines changed nothing, not that the value was already there.
  ASSERT_NE(modeBefore, "Sim45");
  const auto r = RunShell({"-d"}, kDisabledHelpSession.commands);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kDisabledHelpSession.transcript);
  // The mode is read after the shell has exited, so any server line that had got through would
  // already show here.
  EXPECT_EQ(AskService("fsx.Mode", status), modeBefore) << "a refused server line must not reach the service";
  EXPECT_EQ(status, 0);
}

TEST_F(ShellSessionTest, AKnownGroupsHelpIsAnsweredLocallyAndAnUnknownOneByTheService) {
  StartService();
  int64_t status = -1;
  const std::string serviceAnswer = AskService("help nosuchgroup", status);
  // The service's reply to an unknown group must be a failure; its exact status and text are then
  // embedded in the expected transcript.
  ASSERT_NE(status, 0);
  const auto r = RunShell({}, "help layerhud select\nhelp nosuchgroup\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // "help layerhud select" gets the shell's own usage line; "help nosuchgroup" is forwarded, and
  // the shell shows the failure status, a blank line, the heading and the service's reply.
  EXPECT_EQ(r.out, "=> select <layer-number>\n=> Server command failed with status: " + std::to_string(status) +
                       "\n\nServer-side command(s):\n\t" + serviceAnswer + "\n=> " + kLinkClosed);
}

TEST_F(ShellSessionTest, HelpLinesTheShellDoesNotAnswerGoWholeToTheService) {
  StartService();
  int64_t helpmeStatus = -1, commandHelpStatus = -1;
  const std::string helpme = AskService("helpme", helpmeStatus);
  const std::string commandHelp = AskService("help fsx.Mode", commandHelpStatus);
  // helpme must fail and "help fsx.Mode" succeed at the service, so the two shell lines cover both
  // outcomes of a forwarded help line.
  ASSERT_NE(helpmeStatus, 0);
  ASSERT_EQ(commandHelpStatus, 0);
  const auto r = RunShell({}, "helpme\nhelp fsx.Mode\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // For the failing line, "Error: Invalid Command" comes between the status and the heading; the
  // succeeding line's reply follows only a blank line and the heading.
  EXPECT_EQ(r.out, "=> Server command failed with status: " + std::to_string(helpmeStatus) +
                       "\nError: Invalid Command\nServer-side command(s):\n\t" + helpme + "\n=> " +
                       "\nServer-side command(s):\n\t" + commandHelp + "\n=> " + kLinkClosed);
}

TEST_F(ShellSessionTest, OnATerminalTheShellFirstShowsHowToSendServerCommandsUnlessTheyAreDisabled) {
  StartService();
  // Each pass starts a fresh shell with its input on a terminal, against the one service started
  // above.
  for (const bool disabled : {false, true}) {
    ChildProcess shell;
    ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, disabled ? std::vector<std::string>{"-d"} : std::vector<std::string>{},
                            {.environment = RuntimeEnvironment(), .streams = Streams::TerminalInput}));
    ASSERT_TRUE(shell.Write("exit\n"));
    EXPECT_EQ(shell.WaitForExit(10000), 0);
    const std::string hint = "To send server-side commands, prefix them with \"server:...\"\n";
    // The command client connects at start-up either way, so leaving closes its link either way.
    EXPECT_EQ(shell.Output(), (disabled ? "" : hint) + "=> " + kLinkClosed) << "disabled: " << disabled;
  }
}

TEST_F(ShellSessionTest, ServerLinesSetAndReadTheServicesFrameSynthesisMode) {
  StartService();
  const auto r = RunShell({}, kServerLinesSession.commands);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kServerLinesSession.transcript);
  int64_t status = -1;
  // The mode is read straight from the service, so the set is checked beyond what the transcript
  // shows.
  EXPECT_EQ(AskService("fsx.Mode", status), "Sim45");
  EXPECT_EQ(status, 0);
}

TEST_F(ShellSessionTest, AServerLineTheServiceRefusesShowsItsStatusAndItsReply) {
  StartService();
  int64_t unknownStatus = -1, usageStatus = -1;
  const std::string unknown = AskService("warp 9", unknownStatus);
  const std::string usage = AskService("fsx.Mode fast", usageStatus);
  // Both refusals are fetched first, an unknown command and a known one with a bad argument, so
  // the expected output carries their exact statuses and replies.
  ASSERT_NE(unknownStatus, 0);
  ASSERT_NE(usageStatus, 0);
  int64_t status = -1;
  const std::string modeBefore = AskService("fsx.Mode", status);
  const auto r = RunShell({"-f", WriteFile("commands.txt", "server:warp 9\nserver:fsx.Mode fast\nexit\n")}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // Unlike forwarded help lines, a refused "server:" line shows only the status line and the raw
  // reply, with no heading.
  EXPECT_EQ(r.out, "=> Server command failed with status: " + std::to_string(unknownStatus) + "\n" + unknown +
                       "\n=> Server command failed with status: " + std::to_string(usageStatus) + "\n" + usage +
                       "\n=> " + kLinkClosed);
  // The refused "fsx.Mode fast" must leave the service's mode as it was.
  EXPECT_EQ(AskService("fsx.Mode", status), modeBefore);
}

TEST_F(ShellSessionTest, ARefusedDebugEndpointEndsTheShellAfterBothConnectionMessages) {
  // The runtime endpoint works, so the debug session starts; only the command endpoint refuses.
  StartService({"--ipc-test-endpoints=VodariZede48213", "--handshake-status=2"});
  const std::string refused =
      "Unable to connect to service: IncompatibleVersion: Server version is not compatible with the client\n";
  // Both input forms, commands on standard input and a -f command file, must end the same way,
  // before any line is read.
  for (const auto& arguments : {std::vector<std::string>{}, {"-f", WriteFile("commands.txt", "help\nexit\n")}}) {
    const auto r = RunShell(arguments, "help\nexit\n");
    EXPECT_EQ(r.exitStatus, kExitFailure);
    // The refusal appears twice, then kNoServerCommands; no prompt appears, so neither help nor
    // exit ran.
    EXPECT_EQ(r.out, refused + refused + kNoServerCommands);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(ShellSessionTest, WithServerCommandsDisabledARefusedDebugEndpointIsReportedOnceAndTheShellRuns) {
  StartService({"--ipc-test-endpoints=VodariZede48213", "--handshake-status=2"});
  // With -d the shell runs even though the command endpoint refuses: the layerhud line goes
  // through the runtime, and help shows only the local list.
  const auto r = RunShell({"-d"}, "layerhud set-mode 3\nhelp\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  // The refusal is printed once, and no kLinkClosed follows the last prompt, as the refused
  // command endpoint gave no link to close.
  EXPECT_EQ(r.out,
            "Unable to connect to service: IncompatibleVersion: Server version is not compatible with the client\n"
            "=> => " + kTopLevelHelp + "\n=> ");
  // The probe reads the property from another process, so 3 here shows the set reached the
  // service, not just the shell's output.
  EXPECT_EQ(ReadProperties({"int:LayerHudMode"})["LayerHudMode"], "3");
}

// A runtime the debug session cannot start with: the shell retries every 3 s, before any prompt.
struct RefusedRuntime {
  const char* name;
  bool serviceRunning;
  // Installed uses the installed runtime as is; Tampered is a copy with one bit changed and the
  // original signature beside it; Unsigned is a copy with no signature file.
  enum class Library { Installed, Tampered, Unsigned } library;
  std::string before;  // what comes before the first retry message
  bool note;           // the version-mismatch note follows the first retry message
};

// gtest uses PrintTo in failure messages, so the case shows by name instead of as raw bytes.
void PrintTo(const RefusedRuntime& c, std::ostream* os) { *os << c.name; }

// kNote is appended after the first retry message only when a case's note flag is set.
const std::string kNote =
    "Note: This is probably due to mismatch between your installed runtime version\n"
    "      and the SDK version this tool is build against.\n"
    "      This tool is built against 1.13.0.\n\n";

class RefusedRuntimeTest : public ServiceTest, public ::testing::WithParamInterface<RefusedRuntime> {
 protected:
  // The installed library (with a byte changed) or without its signature, in a folder of its own.
  std::string LibraryFolder(RefusedRuntime::Library library) {
    // The installed library needs no copy; the empty string is passed to RuntimeEnvironment
    // unchanged.
    if (library == RefusedRuntime::Library::Installed) return "";
    const std::string copy = work_.Path() + "/LibVLMRT64_1.so";
    std::filesystem::copy_file(TestSupport::InstalledLibrary(), copy);
    if (library == RefusedRuntime::Library::Tampered) {
      // Only the tampered copy gets the original .p7s, so its signature is present but no longer
      // matches; the unsigned copy has none at all.
      std::filesystem::copy_file(TestSupport::InstalledLibrary() + ".p7s", copy + ".p7s");
      std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
      // The byte at offset 4096 is read and written back with its lowest bit flipped, e.g. 0x7f
      // becomes 0x7e; seekp is set again because the read moved the position.
      file.seekg(4096);
      char byte = 0;
      file.read(&byte, 1);
      file.seekp(4096);
      file.put(static_cast<char>(byte ^ 0x01));
    }
    return work_.Path();
  }
};

TEST_P(RefusedRuntimeTest, TheShellRetriesEveryThreeSecondsWithoutAPrompt) {
  const RefusedRuntime& c = GetParam();
  // For ServiceStopped the service is never started, so the installed library has nothing to
  // reach.
  if (c.serviceRunning) StartService();
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment(LibraryFolder(c.library))}));
  ASSERT_TRUE(shell.Write("help\nexit\n"));
  // help and exit are written before any retry; they must stay unread, since the expected output
  // has no prompt.
  ASSERT_TRUE(shell.WaitForOutput(kRetry, 10000)) << shell.Output();
  const auto first = steady_clock::now();
  // The second wait searches from just past the first message, so it finds a new retry rather than
  // the same text.
  const size_t afterFirst = shell.Output().find(kRetry) + kRetry.size();
  ASSERT_TRUE(shell.WaitForOutput(kRetry, 10000, afterFirst)) << shell.Output();
  const auto gap = std::chrono::duration_cast<milliseconds>(steady_clock::now() - first).count();
  // The gap runs from when the first message was noticed, not when it was printed, so it may be
  // somewhat under 3 s; hence 2500 ms.
  EXPECT_GE(gap, 2500);
  EXPECT_LE(gap, 6000);  // the 3 s pause plus one attempt, which checks the signature
  EXPECT_EQ(shell.Output(), c.before + kRetry + (c.note ? kNote : "") + kRetry);
  // The shell was given exit but never reached a prompt to read it, so it is killed once two
  // retries have been seen.
  shell.Kill();
  EXPECT_EQ(shell.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runtimes, RefusedRuntimeTest,
    ::testing::Values(RefusedRuntime{"TamperedLibrary", true, RefusedRuntime::Library::Tampered, "", false},
                      RefusedRuntime{"UnsignedLibrary", true, RefusedRuntime::Library::Unsigned, "", false},
                      // The library cannot reach the service: the note is shown, once.
                      RefusedRuntime{"ServiceStopped", false, RefusedRuntime::Library::Installed, kUnreachable, true}),
    [](const ::testing::TestParamInfo<RefusedRuntime>& info) { return std::string(info.param.name); });

TEST_F(ShellSessionTest, AfterTheServiceRestartsTheShellReportsTheClosedLinkAndReconnectsBeforeTheNextPrompt) {
  StartService();
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
  ASSERT_TRUE(shell.Write("server:fsx.Mode Clock45\n"));
  // The "=> " after Clock45 means the shell is idle at its next prompt; from marks the output so
  // far, so later waits look only at new text.
  ASSERT_TRUE(shell.WaitForOutput("=> Clock45\n=> ", 10000)) << shell.Output();
  size_t from = shell.Output().size();

  ASSERT_TRUE(service_.Stop());
  // Stopping the service alone, with no input, must make the shell print kLinkClosed within the
  // wait.
  EXPECT_TRUE(shell.WaitForOutput(kLinkClosed, 5000, from)) << shell.Output();
  StartService();
  int64_t status = -1;
  const std::string freshMode = AskService("fsx.Mode", status);
  // If the restarted service still held Clock45, reading it back could not tell the new service
  // from the old one.
  ASSERT_NE(freshMode, "Clock45") << "the restarted service should not remember the old mode";

  // The line read before the reconnect runs nothing; the next prompt comes after the reconnect.
  from = shell.Output().size();
  // The blank line answers the prompt shown before the stop; waiting for the next "=> " gives the
  // shell time to reconnect before real commands go out.
  ASSERT_TRUE(shell.Write("\n"));
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000, from)) << shell.Output();
  from = shell.Output().size();
  ASSERT_TRUE(shell.Write("server:fsx.Mode\nserver:fsx.Mode Sim45\n"));
  // The bare fsx.Mode line prints the restarted service's mode; the set line then echoes Sim45.
  ASSERT_TRUE(shell.WaitForOutput(freshMode + "\n=> Sim45\n=> ", 10000, from)) << shell.Output();
  EXPECT_EQ(AskService("fsx.Mode", status), "Sim45") << "the shell talks to the restarted service";

  ASSERT_TRUE(shell.Write("exit\n"));
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  // kLinkClosed appears twice, at the stop and at exit, and the blank line adds nothing but the
  // one prompt after the reconnect.
  EXPECT_EQ(shell.Output(), "=> Clock45\n=> " + kLinkClosed + "=> " + freshMode + "\n=> Sim45\n=> " + kLinkClosed);
  EXPECT_EQ(shell.Errors(), "");
}

}  // namespace
}  // namespace KnobshellSim
