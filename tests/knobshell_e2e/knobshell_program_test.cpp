// The knobshell program end to end: its options, prompts, exit codes and telemetry captures, with
// the stand-in runtime library (signed, since Knobshell enforces the runtime's signature), and a
// debug-command endpoint and an event stream hosted in the test's own process.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <json/reader.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/stream_constants.h"
#include "tests/knobshell/capture_records.h"
#include "tests/knobshell/debug_command_server.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/stream_test_server.h"
#include "tests/telemetry/test_records.h"

namespace {

using KnobshellTest::DebugCommandServer;
using TestSupport::ChildProcess;
using TestSupport::ReadFile;
using TestSupport::ReadFileOrEmpty;
using TestSupport::Streams;
using Environment = TestSupport::EnvironmentChanges;

// The shell's own command list as its help prints it, one tab-indented name per line; tests build
// whole expected outputs by joining this and the strings below.
const std::string kTopLevelHelp =
    "\texit\n\thelp\n\tlayer\n\tlayerhud\n\tperfhud\n\tservice\n\tstereohud\n\ttelemetry\n";
// Printed before the first prompt only when lines are typed at a terminal with server commands
// allowed, as the hint cases below require.
const std::string kHint = "To send server-side commands, prefix them with \"server:...\"\n";
// Printed once for each failed attempt to start the debug session, so tests count it to bound how
// often the shell retries.
const std::string kRetry = "ERROR: Unable to start debug session, retrying...\n";
const std::string kUnreachable =
    "Unable to connect to service: NotFound: Server endpoint not found\n";
// Printed whenever the link to the service closes: at a normal end after the last prompt, and as
// soon as a running service stops.
const std::string kLinkClosed = "ServerCommands::CmdClient: IPC link closed\n";
// An exit status keeps only its low eight bits, so a process that exits with -1 reports 255.
constexpr int kExitFailure = 255;  // -1 as the system reports it

// Counts overlapping matches because each search restarts one byte after the last hit: "aaa" holds
// "aa" twice. An empty part matches at every position including the end, so "ab" would give 3.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Joins `times` copies of `text`; zero or a negative count gives an empty string. Repeated(kRetry,
// 2) is the two-retry output the unsigned-runtime test accepts.
std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

// Base fixture: suite-wide signed and unsigned runtime folders with their trust file, plus a fresh
// work folder for each test, since gtest builds a new fixture object per test.
class KnobshellProgramTest : public ::testing::Test {
 protected:
  // One signing chain and one signed copy of the stand-in runtime for the whole suite; making a
  // chain takes a while.
  static void SetUpTestSuite() {
    // Heap-allocated so the folders outlive every test of the suite and are released only when the
    // suite tears down.
    folders_ = new Folders;
    // Keeps the path the chain maker returns; RuntimeEnvironment passes it to the shell as
    // SSL_CERT_FILE.
    folders_->trust = LoaderTest::MakeSigningChain("good", folders_->chain.Path());
    // The runtime is copied first and the returned copy is then signed, so the signed folder holds
    // a library that carries the chain's signature.
    LoaderTest::SignLibrary(folders_->chain.Path(),
                            LoaderTest::CopyFixtureRuntime("full", folders_->signedRuntime.Path()));
    // A second, unsigned copy in its own folder, used where a test needs a runtime the shell must
    // refuse.
    LoaderTest::CopyFixtureRuntime("full", folders_->unsignedRuntime.Path());
  }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }

  // Picks the signed or unsigned runtime folder for LIBVLM_DLL_DIR and names the trust file. It
  // returns a fresh map each call, so callers can add or overwrite entries without touching other
  // tests.
  static Environment RuntimeEnvironment(bool signedRuntime = true) {
    return {{"LIBVLM_DLL_DIR", signedRuntime ? folders_->signedRuntime.Path()
                                             : folders_->unsignedRuntime.Path()},
            {"SSL_CERT_FILE", folders_->trust},
            {"LD_LIBRARY_PATH", std::nullopt}};
  }

  // Runs the shell to its end with `input` piped in.
  static TestSupport::ProcessResult Run(const std::vector<std::string>& arguments,
                                        const std::string& input, bool signedRuntime = true,
                                        int timeoutMs = 30000) {
    // Thirty seconds by default; a run that hits the limit comes back with timedOut set instead of
    // an exit status to rely on.
    TestSupport::ProcessOptions options;
    options.environment = RuntimeEnvironment(signedRuntime);
    options.input = input;
    options.timeoutMs = timeoutMs;
    return TestSupport::RunProcess(KNOBSHELL_PATH, arguments, options);
  }

  // Always the same name in the work folder, so a later call overwrites an earlier file. The
  // temporary stream is closed at the end of the statement, so the file is complete before its
  // path is returned.
  std::string CommandFile(const std::string& content) {
    const std::string path = work_.Path() + "/commands.txt";
    // Binary mode writes the "\n" line ends exactly as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The suite's shared folders: the signing chain, the two runtime copies, and the trust file path
  // made from the chain.
  struct Folders {
    TestSupport::TempDir chain;
    TestSupport::TempDir signedRuntime;
    TestSupport::TempDir unsignedRuntime;
    std::string trust;
  };
  static Folders* folders_;
  // Per-test scratch folder for command files, captures, FIFOs and the console history.
  TestSupport::TempDir work_;
};

KnobshellProgramTest::Folders* KnobshellProgramTest::folders_ = nullptr;

TEST_F(KnobshellProgramTest, HelpFromACommandFileAddsTheServiceHelpIndented) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  service.SetAnswer("help", {"fsx.Mode <off|Sim45|Clock45|auto>\nrecord <file>\n", 0});
  const auto r = Run({"-f", CommandFile("help\nexit\n")}, "");
  EXPECT_EQ(r.exitStatus, 0);
  // Traced: the prompt before "help", the local list, a blank line, the service's two reply lines
  // each tab-indented under the header, a blank line, then the prompt for "exit" and the link
  // closing.
  EXPECT_EQ(r.out, "=> " + kTopLevelHelp +
                       "\nServer-side command(s):\n\tfsx.Mode <off|Sim45|Clock45|auto>\n"
                       "\trecord <file>\n\n=> " +
                       kLinkClosed);
  EXPECT_EQ(r.err, "");
  // The shell switched the service into debug mode exactly once during the run.
  EXPECT_EQ(service.DebugModeCalls(), 1);
}

TEST_F(KnobshellProgramTest, ServerLinesFromStandardInputShowTheReplyOrTheFailedStatus) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  service.SetAnswer("fsx.Mode", {"Sim45", 0});
  service.SetAnswer("bad", {"no such command", 4});
  // Four lines: a command with a set answer, one with a nonzero status, an empty server command,
  // and a local help query; no exit line, so end of input ends the shell.
  const auto r = Run({}, "server:fsx.Mode\nserver:bad\nserver:\nhelp layerhud select\n");
  EXPECT_EQ(r.exitStatus, 0) << "the end of input ends the shell like exit";
  // The nonzero status 4 is reported before the reply text; the empty command still reaches the
  // service and its answer shows with nothing after "ran ".
  EXPECT_EQ(r.out, "=> Sim45\n=> Server command failed with status: 4\nno such command\n=> ran \n"
                   "=> select <layer-number>\n=> " +
                       kLinkClosed);
  EXPECT_EQ(r.err, "");
}

TEST_F(KnobshellProgramTest, DisabledServerCommandsAnswerLocallyOnly) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  // "-d" turns off server commands; "-s" is passed as it stands.
  const auto r = Run({"-d", "-s"}, "server:fsx.Mode\nhelp\n");
  EXPECT_EQ(r.exitStatus, 0);
  // The refusal line starts with three spaces after the prompt, and the help line still runs
  // locally.
  EXPECT_EQ(r.out, "=>    Error: Server commands not allowed!\n=> " + kTopLevelHelp + "\n=> " +
                       kLinkClosed)
      << "the start-up link is still made and closed at the end";
  // Passes when the service logged no command at all; any command it did log must be the shell's
  // own "fsx.Mode".
  for (const std::string& command : service.Commands()) {
    EXPECT_EQ(command, "fsx.Mode") << "only the shell's own query reaches the service";
  }
}

TEST_F(KnobshellProgramTest, WithoutTheServiceDisabledServerCommandsStillRun) {
  // With "-d" a missing service is reported once and does not stop the shell: one prompt for the
  // line, one at end of input, and "layerhud select 3" prints nothing.
  const auto r = Run({"-d"}, "layerhud select 3\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, kUnreachable + "=> => ");
}

TEST_F(KnobshellProgramTest, WithoutTheServiceServerCommandsEndTheShellWithMinusOne) {
  // Without "-d" the connection is tried twice, each reported, before the shell gives up with
  // status 255 and runs no line.
  const auto r = Run({}, "help\n");
  EXPECT_EQ(r.exitStatus, kExitFailure);
  EXPECT_EQ(r.out, kUnreachable + kUnreachable +
                       "Failed to connect to service for server commands\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(KnobshellProgramTest, UnopenableCommandFileEndsWithMinusOne) {
  // The file is opened before anything else is shown, and a failure ends the shell with 255.
  const auto r = Run({"-f", work_.Path() + "/missing.txt"}, "");
  EXPECT_EQ(r.exitStatus, kExitFailure);
  EXPECT_EQ(r.out, "ERROR: Unable to open file: " + work_.Path() + "/missing.txt\n");
}

const std::string kClassicUsage =
    "USAGE: CLI [OPTIONS]\n\n"
    "   -h|--help                      Print this help message\n"
    "   -f|--file FILE                 Specify a file that contains debug commands\n"
    "   -d|--disable-server-commands   Disable generic server-side string commands\n";

TEST_F(KnobshellProgramTest, CommandsComeFromPipesAndDevicesNamedAsTheFile) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  const std::string fifo = work_.Path() + "/commands.fifo";
  // A named pipe in the work folder, readable and writable only by the owner; the test fails at
  // once if it cannot be made.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Source {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    std::string input;  // standard input, a pipe
  };
  // "exec" makes bash replace itself with the shell, so the exit status and output checked are the
  // shell's own; the process substitution hands it a descriptor path as its file.
  const std::string shell = std::string("exec '") + KNOBSHELL_PATH + "' ";
  for (const Source& source : {
           Source{"process substitution", "/bin/bash",
                  {"-c", shell + "-f <(printf 'server:one\\n')"}, ""},
           Source{"standard input by name", KNOBSHELL_PATH, {"-f", "/dev/stdin"}, "server:one\n"},
           Source{"named pipe", KNOBSHELL_PATH, {"-f", fifo}, ""},
       }) {
    // The named pipe's writer comes once the shell waits for it (a shell that refused the pipe
    // leaves the writer without a reader, which it gives up on).
    std::thread writer([&] {
      // Only the named-pipe case needs a writer; the others return at once so join() does not
      // wait.
      if (source.arguments.back() != fifo) {
        return;
      }
      int fd = -1;
      // A non-blocking open for writing fails while no reader has the FIFO open, so this polls
      // until the shell opens it; if WaitUntil gives up, fd stays -1 and nothing is written.
      TestSupport::WaitUntil([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
      if (fd >= 0) {
        const std::string line = "server:one\n";
        EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // Closing the only writer gives the shell end of file after the one line, which ends it
        // with status 0.
        close(fd);
      }
    });
    TestSupport::ProcessOptions options;
    options.environment = RuntimeEnvironment();
    options.input = source.input;
    options.timeoutMs = 20000;
    const auto r = TestSupport::RunProcess(source.program, source.arguments, options);
    // Joined before the checks, since the thread captures the loop's `source` by reference.
    writer.join();
    EXPECT_EQ(r.exitStatus, 0) << source.name << ": " << r.out;
    EXPECT_EQ(r.out, "=> ran one\n=> " + kLinkClosed) << source.name;
  }
}

TEST_F(KnobshellProgramTest, UsageEndsWithZero) {
  // "--help" comes before a missing command file, and the expected output shows no open error:
  // usage is printed and the shell ends with 0.
  const auto r = Run({"--help", "-f", work_.Path() + "/missing.txt"}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, kClassicUsage);
}

// One way of connecting the shell's streams, and whether the usage then lists more than the
// classic four lines.
struct UsageCase {
  const char* name;
  Streams streams;
  bool longer;  // the options added since the classic four lines are listed too
};

class KnobshellUsageTest : public KnobshellProgramTest,
                           public ::testing::WithParamInterface<UsageCase> {};

TEST_P(KnobshellUsageTest, TheLongerUsageIsOnlyForSomeoneReadingAtATerminal) {
  const UsageCase& c = GetParam();
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {"-h"},
                          {.environment = RuntimeEnvironment(), .streams = c.streams}));
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  std::string shown = shell.Output();
  // A terminal turns each "\n" into "\r\n"; dropping the carriage returns makes all three cases
  // comparable with one string.
  std::erase(shown, '\r');  // a terminal's own line ends
  // Only the terminal case adds the "-e" line; output going into a pipe gets the classic text
  // alone.
  EXPECT_EQ(shown, kClassicUsage + (c.longer ? "   -e|--stop-on-error             End at the "
                                               "first failed command, with status 1\n"
                                             : ""));
}

// The case's name becomes the test name, so each stream setup reports separately.
INSTANTIATE_TEST_SUITE_P(
    Outputs, KnobshellUsageTest,
    ::testing::Values(UsageCase{"IntoAPipe", Streams::Pipes, false},
                      UsageCase{"TypedAtATerminalIntoAPipe", Streams::TerminalInput, false},
                      UsageCase{"AtATerminal", Streams::Console, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KnobshellProgramTest, UnsignedRuntimeIsRetriedEveryThreeSeconds) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  // A 4.5 s limit: with the unsigned runtime the shell cannot start its session, and it is
  // expected still to be retrying when the limit ends it.
  const auto r = Run({}, "exit\n", /*signedRuntime=*/false, /*timeoutMs=*/4500);
  EXPECT_TRUE(r.timedOut) << "the shell keeps waiting for a runtime it may load";
  // The first attempt fails at once and the next one about three seconds later, so one or two
  // retry lines fit in 4.5 s depending on timing.
  EXPECT_TRUE(r.out == kRetry || r.out == Repeated(kRetry, 2)) << r.out;
}

TEST_F(KnobshellProgramTest, LostLinkIsReportedAndReopenedBeforeTheNextPrompt) {
  // Held by pointer so the first server can be destroyed after it stops and before the second one
  // starts.
  auto first = std::make_unique<DebugCommandServer>();
  ASSERT_TRUE(first->Start());
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
  ASSERT_TRUE(shell.Write("server:one\n"));
  // The reply and the next prompt show that the link was open and the shell is waiting for input.
  ASSERT_TRUE(shell.WaitForOutput("ran one\n=> ", 10000)) << shell.Output();

  // Stopping the service while the shell idles at the prompt must make the shell report the closed
  // link by itself.
  first->Stop();
  ASSERT_TRUE(shell.WaitForOutput(kLinkClosed, 10000)) << shell.Output();
  first.reset();
  DebugCommandServer second;
  ASSERT_TRUE(second.Start());
  // The line typed at the open prompt opens the link again before it is sent.
  ASSERT_TRUE(shell.Write("server:two\nserver:three\n"));
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  // Traced: "ran one", a prompt, the closed link, then the two new lines answered by the second
  // server, a last prompt and the closing at the end of input.
  EXPECT_EQ(shell.Output(), "=> ran one\n=> " + kLinkClosed + "ran two\n=> ran three\n=> " +
                                kLinkClosed);
  // The reopened link switched the second service into debug mode once, and only once for both
  // lines.
  EXPECT_EQ(second.DebugModeCalls(), 1);
  EXPECT_EQ(shell.Errors(), "");
}

TEST_F(KnobshellProgramTest, AServiceThatNeverAnswersTheSwitchDoesNotHoldEveryPrompt) {
  DebugCommandServer wedged;
  // The service accepts the shell but never answers its request to switch into debug mode until
  // the hold is released.
  wedged.HoldDebugMode(true);
  ASSERT_TRUE(wedged.Start());
  // Sixty seconds, since each unanswered switch must run out its wait before the shell goes on.
  const auto r = Run({}, "layerhud select 1\nlayerhud select 2\n", true, 60000);
  // Released after the run so the server can answer any held request and stop cleanly.
  wedged.HoldDebugMode(false);
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(wedged.DebugModeCalls(), 2)
      << "asked at start-up and before the first prompt; the next prompts come within the pause";
  // Two link closings and three prompts for two lines plus end of input show that the later
  // prompts did not each wait for the service again.
  EXPECT_EQ(Occurrences(r.out, kLinkClosed), 2u) << r.out;
  EXPECT_EQ(Occurrences(r.out, "=> "), 3u) << r.out;
  EXPECT_EQ(r.err, "");
}

// A stream setup and argument list, and whether the server-command hint must appear.
struct HintCase {
  const char* name;
  Streams streams;
  std::vector<std::string> arguments;  // "FILE" stands for a command file
  bool hint;
};

class KnobshellHintTest : public KnobshellProgramTest,
                          public ::testing::WithParamInterface<HintCase> {};

TEST_P(KnobshellHintTest, TheHintIsOnlyForSomeoneTypingServerCommands) {
  const HintCase& c = GetParam();
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  std::vector<std::string> arguments = c.arguments;
  // Each "FILE" placeholder becomes the path of a file holding one server command.
  for (std::string& argument : arguments) {
    if (argument == "FILE") {
      argument = CommandFile("server:x\n");
    }
  }
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, arguments, {.environment = RuntimeEnvironment(), .streams = c.streams}));
  // The first prompt shows the start-up output, hint or not, is complete.
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  // Both checks together: with a hint it comes first, directly before the first prompt; without
  // one it appears nowhere in the output.
  EXPECT_EQ(shell.Output().starts_with(kHint + "=> "), c.hint) << shell.Output();
  EXPECT_EQ(shell.Output().find(kHint) != std::string::npos, c.hint) << shell.Output();
}

// Only a terminal with server commands allowed and no command file gets the hint; "-d", "-f" or a
// pipe each suppress it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, KnobshellHintTest,
    ::testing::Values(HintCase{"Terminal", Streams::TerminalInput, {}, true},
                      HintCase{"TerminalWithoutServerCommands", Streams::TerminalInput,
                               {"-d"}, false},
                      HintCase{"TerminalWithACommandFile", Streams::TerminalInput,
                               {"-f", "FILE"}, false},
                      HintCase{"Pipe", Streams::Pipes, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// How the shell is left while a capture runs.
enum class Leaving { Exit, EndOfInput, ServiceLost };

// Each parameter leaves the shell a different way while a capture is running.
class KnobshellCaptureExitTest : public KnobshellProgramTest,
                                 public ::testing::WithParamInterface<Leaving> {};

TEST_P(KnobshellCaptureExitTest, LeavingTheShellDuringACaptureLeavesACompleteDocument) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  VLM::Telemetry::Testing::StreamTestServer stream;
  // Listening on the telemetry port before the shell starts, so "begin-capturing" finds a stream
  // to connect to.
  ASSERT_TRUE(stream.Listen(VLM::Telemetry::kServerPort));
  const std::string capture = work_.Path() + "/capture.json";
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = RuntimeEnvironment()}));
  ASSERT_TRUE(shell.Write("telemetry begin-capturing " + capture + "\n"));
  ASSERT_TRUE(stream.Accept());
  // "=> => " is the prompt for the begin line followed at once by the next prompt, so starting the
  // capture printed nothing.
  ASSERT_TRUE(shell.WaitForOutput("=> => ", 10000)) << shell.Output();

  std::vector<VLM::Telemetry::TelemetryEvent> records;
  // Three frames, so the finished document must report three frames and as many events as the
  // records list ends up holding.
  for (uint64_t frame = 0; frame < 3; ++frame) {
    KnobshellTest::AppendFrame(records, frame, 30.0);
  }
  ASSERT_TRUE(stream.Send(VLM::Telemetry::Testing::EncodePackets(records)));
  // The capture hands each batch to the file as it arrives.
  ASSERT_TRUE(TestSupport::WaitUntil(
      [&] { return Occurrences(ReadFileOrEmpty(capture), "\"Name\" : \"VSync\"") >= 3; }))
      << ReadFileOrEmpty(capture);

  int expectedStatus = 0;
  switch (GetParam()) {
    case Leaving::Exit:
      ASSERT_TRUE(shell.Write("exit\n"));
      break;
    case Leaving::EndOfInput:
      shell.EndInput();
      break;
    // The service goes away; the shell reports the closed link, and the empty line that follows
    // makes the next prompt look for a service, find none, and end with 255.
    case Leaving::ServiceLost:
      service.Stop();
      ASSERT_TRUE(shell.WaitForOutput(kLinkClosed, 10000)) << shell.Output();
      ASSERT_TRUE(shell.Write("\n"));  // the next prompt finds no service to reconnect to
      expectedStatus = kExitFailure;
      break;
  }
  EXPECT_EQ(shell.WaitForExit(10000), expectedStatus) << shell.Output();
  // Read only after exit, so the check sees what the shell wrote on its way out.
  const std::string document = ReadFile(capture);
  Json::Value parsed;
  ASSERT_TRUE(Json::Reader().parse(document, parsed)) << document;
  // Compared with records.size() rather than three, since each appended frame may add more than
  // one event.
  EXPECT_EQ(parsed["Events"].size(), records.size());
  EXPECT_EQ(parsed["Stats"]["NumFrames"].asDouble(), 3.0);
  EXPECT_TRUE(document.ends_with("\n\t}\n}")) << "the writer's own ending";
  // The shell also closed its end of the event stream before exiting.
  EXPECT_TRUE(stream.WaitForClientClose(5000)) << "the stream was closed";
  EXPECT_EQ(shell.Errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Ways, KnobshellCaptureExitTest,
                         ::testing::Values(Leaving::Exit, Leaving::EndOfInput, Leaving::ServiceLost),
                         [](const auto& info) {
                           switch (info.param) {
                             case Leaving::Exit: return std::string("Exit");
                             case Leaving::EndOfInput: return std::string("EndOfInput");
                             case Leaving::ServiceLost: return std::string("ServiceLost");
                           }
                           return std::string();
                         });

// A way for the capture start to fail: the runtime's answer, whether the stream is listening, and
// the error the shell prints.
struct CaptureStartCase {
  const char* name;
  const char* outputOnResult;  // what the runtime's vlmi_EnableRealtimeEventOutput answers
  bool streamListening;
  std::string error;
};

class KnobshellCaptureStartTest : public KnobshellProgramTest,
                                  public ::testing::WithParamInterface<CaptureStartCase> {};

TEST_P(KnobshellCaptureStartTest, AFailedStartIsShownAndEndStillWritesADocument) {
  const CaptureStartCase& c = GetParam();
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  VLM::Telemetry::Testing::StreamTestServer stream;
  if (c.streamListening) {
    ASSERT_TRUE(stream.Listen(VLM::Telemetry::kServerPort));
  }
  const std::string capture = work_.Path() + "/capture.json";
  TestSupport::ProcessOptions options;
  options.environment = RuntimeEnvironment();
  // The runtime reads this variable to choose its answer; the two cases below use "-3001" and "0"
  // as they stand.
  options.environment["FIXTURE_EVENT_OUTPUT_ON_RESULT"] = c.outputOnResult;
  options.input = "telemetry begin-capturing " + capture + "\ntelemetry end-capturing\n";
  // "-d" keeps server commands off; the two telemetry lines run locally.
  const auto r = TestSupport::RunProcess(KNOBSHELL_PATH, {"-d"}, options);
  EXPECT_EQ(r.exitStatus, 0);
  // Traced: the prompt before the begin line, the error, the prompt before the end line, then the
  // summary that "end-capturing" prints, starting with its first field.
  EXPECT_TRUE(r.out.starts_with("=> " + c.error + "\n=> {\n\t\"AppCpuRenderDurationAvg\"")) << r.out;
  Json::Value parsed;
  ASSERT_TRUE(Json::Reader().parse(ReadFile(capture), parsed));
  // The document is still written, with an empty but present Events array.
  EXPECT_EQ(parsed["Events"].size(), 0u);
  EXPECT_TRUE(parsed["Events"].isArray());
}

// One failure comes from the runtime refusing output, the other from nothing listening on the
// stream port.
INSTANTIATE_TEST_SUITE_P(
    Failures, KnobshellCaptureStartTest,
    ::testing::Values(
        CaptureStartCase{"OutputRefused", "-3001", true,
                         "Error: The runtime refused to switch on its realtime event output"},
        CaptureStartCase{"StreamUnreachable", "0", false,
                         "Error: Unable to connect to the realtime event stream"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Someone at a terminal: the line editor, Tab, the history file and what scripts get in its place.
class KnobshellConsoleTest : public KnobshellProgramTest {
 protected:
  // The help answer is set in the constructor, before SetUp starts the service, so it is in place
  // from the first connection.
  KnobshellConsoleTest() {
    service_.SetAnswer("help", {"fsx.Mode <off|Sim45|Clock45|auto>\nrecord <file>\n", 0});
  }
  void SetUp() override { ASSERT_TRUE(service_.Start()); }

  // The state folder in the work folder keeps the history file private to each test; TERM gives
  // the line editor a known terminal type.
  Environment ConsoleEnvironment() const {
    Environment environment = RuntimeEnvironment();
    environment["XDG_STATE_HOME"] = work_.Path() + "/state";
    environment["TERM"] = "xterm";
    return environment;
  }
  std::string HistoryFile() const { return work_.Path() + "/state/knobshell/history"; }

  // What the terminal showed from byte `from` on, without the carriage returns it adds.
  static std::string Shown(const ChildProcess& shell, size_t from = 0) {
    // The min() keeps a start past the end from throwing; it then yields an empty string.
    std::string text = shell.Output().substr(std::min(from, shell.Output().size()));
    std::erase(text, '\r');
    return text;
  }

  // Types `keys` and waits until the terminal shows `expected` after them. Every step waits for
  // the next prompt, which the editor draws once it has the terminal, so no key comes early.
  static void Type(ChildProcess& shell, const std::string& keys, const std::string& expected) {
    // Only output after this point counts, so an earlier match of `expected` cannot end the wait.
    const size_t from = shell.Output().size();
    ASSERT_TRUE(shell.Write(keys));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Shown(shell, from).find(expected) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << Shown(shell, from) << shell.Errors();
      // Waits up to 50 ms for a NUL byte that never appears, only to take in whatever output
      // arrived meanwhile.
      shell.WaitForOutput(std::string(1, '\0'), 50, shell.Output().size());  // collects output
    }
  }

  DebugCommandServer service_;
};

// The terminal's Up-arrow sequence; the two below are Ctrl-U and Ctrl-C as raw bytes.
const std::string kUp = "\033[A";
const std::string kCtrlU = "\x15";
const std::string kCtrlC = "\x03";

TEST_F(KnobshellConsoleTest, TabCompletesFromTheCommandTreeAndTheServicesHelp) {
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
  // A unique match completes with a space after it.
  Type(shell, "help perf\t\n", "\treset\n\tset-mode\n\n=> ");
  // Several are listed, after the common part has been filled in.
  Type(shell, "lay\t\t", "layer     layerhud\n");
  // Ctrl-U clears the half-typed line before the next case; a Tab after "set-mode " lists the
  // numbered modes.
  Type(shell, kCtrlU + "perfhud set-mode \t\t", "0  (off)");
  // After "server:", the service's commands from its help, asked for once.
  Type(shell, kCtrlU + "server:fs\t\n", "ran fsx.Mode \n=> ");
  Type(shell, "server:re\t\n", "ran record \n=> ");
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0) << Shown(shell);
  const std::vector<std::string> commands = service_.Commands();
  // The service's help was asked for once although completion after "server:" was used twice.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "help"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "fsx.Mode "), 1);
  EXPECT_EQ(shell.Errors(), "");
}

TEST_F(KnobshellConsoleTest, UpRecallsALineToEditAndTheHistoryOutlivesTheShellButNotScripts) {
  {
    ChildProcess shell;
    ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
    ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
    Type(shell, "help layerhud\n", "\tshow-all-layers\n\n=> ");
    // Up recalls "help layerhud", the typed " select" is added to it, and the edited line runs.
    Type(shell, kUp + " select\n", "select <layer-number>\n=> ");
    // Ctrl-C drops the line being typed; twice on an empty line leaves as exit does.
    Type(shell, "layerhud select 7" + kCtrlC, "7\n=> ");
    // The first Ctrl-C on an empty line only explains how to leave; the third Ctrl-C below ends
    // the shell with 0.
    Type(shell, kCtrlC, "(Ctrl-C again, or Ctrl-D, leaves the shell)\n=> ");
    ASSERT_TRUE(shell.Write(kCtrlC));
    EXPECT_EQ(shell.WaitForExit(10000), 0) << Shown(shell);
  }
  // Only the two lines that ran are kept; the line dropped by Ctrl-C is not.
  EXPECT_EQ(ReadFile(HistoryFile()), "help layerhud\nhelp layerhud select\n");

  // A command file run from the terminal, and lines piped in, are not typed.
  const std::string script = CommandFile("help layerhud reset\nexit\n");
  ChildProcess scripted;
  ASSERT_TRUE(scripted.Start(KNOBSHELL_PATH, {"-f", script},
                             {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
  EXPECT_EQ(scripted.WaitForExit(10000), 0);
  // A command file run at a terminal still runs: the "reset" help shows.
  EXPECT_NE(Shown(scripted).find("reset\n"), std::string::npos) << Shown(scripted);
  TestSupport::ProcessOptions options;
  options.environment = ConsoleEnvironment();
  options.input = "help layerhud reset\nexit\n";
  ASSERT_EQ(TestSupport::RunProcess(KNOBSHELL_PATH, {}, options).exitStatus, 0);
  // Neither the command file nor the piped lines changed the history written by the first shell.
  EXPECT_EQ(ReadFile(HistoryFile()), "help layerhud\nhelp layerhud select\n")
      << "lines that were not typed at a terminal stay out of the history";

  ChildProcess again;
  ASSERT_TRUE(again.Start(KNOBSHELL_PATH, {}, {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
  ASSERT_TRUE(again.WaitForOutput("=> ", 10000)) << again.Output();
  // Two Ups go back past the newest entry to "help layerhud", which runs again.
  Type(again, kUp + kUp + "\n", "\tshow-all-layers\n\n=> ");
  again.EndInput();
  EXPECT_EQ(again.WaitForExit(10000), 0);
  // Running "help layerhud" again moves it to the end rather than adding a second copy.
  EXPECT_EQ(ReadFile(HistoryFile()), "help layerhud select\nhelp layerhud\n")
      << "a line typed again moves to the end, once";
}

TEST_F(KnobshellConsoleTest, ARefusedLineIsExplainedOnStandardError) {
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
  // The shown output ends with the typed 9 and a new prompt, so the refused line left the shell
  // waiting for input.
  Type(shell, "perfhud set-mode 9\n", "9\n=> ");
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  // The reason goes to standard error, naming the allowed range.
  EXPECT_EQ(shell.Errors(), "perfhud set-mode: mode 9 is out of range 0..6\n");
}

// The modes a signal could leave changed, as one comparable text.
std::string Modes(const termios& modes) {
  return "iflag " + std::to_string(modes.c_iflag) + " oflag " + std::to_string(modes.c_oflag) +
         " lflag " + std::to_string(modes.c_lflag) + " min " + std::to_string(modes.c_cc[VMIN]) +
         " time " + std::to_string(modes.c_cc[VTIME]);
}

// SIGTERM while the editor waits at the prompt, with the terminal in its raw mode: the shell ends
// with the signal and the terminal has its own modes back, with or without a capture to finish
// first.
class KnobshellConsoleSignalTest : public KnobshellConsoleTest,
                                   public ::testing::WithParamInterface<bool> {};

TEST_P(KnobshellConsoleSignalTest, SigtermAtThePromptPutsTheTerminalBack) {
#if defined(__SANITIZE_THREAD__)
  // Under the thread sanitizer a SIGTERM that arrives while the shell blocks in the line editor's
  // read is never handed to the shell's handler, so the shell does not end; the other builds run
  // this case.
  GTEST_SKIP() << "signal delivery at the editor's prompt is not testable under the thread sanitizer";
#endif
  // True runs the case with a capture started first, so the shell must finish it before ending.
  const bool capturing = GetParam();
  VLM::Telemetry::Testing::StreamTestServer stream;
  ASSERT_TRUE(stream.Listen(VLM::Telemetry::kServerPort));
  const std::string capture = work_.Path() + "/capture.json";
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
  if (capturing) {
    Type(shell, "telemetry begin-capturing " + capture + "\n", "\n=> ");
    ASSERT_TRUE(stream.Accept());
  }
  // The modes the terminal had when the shell started, which must come back after the signal.
  const std::string before = Modes(shell.TerminalModesAtStart());
  termios modes{};
  ASSERT_TRUE(shell.TerminalModes(modes));
  // Checked first, since otherwise a restored terminal would prove nothing.
  ASSERT_NE(Modes(modes), before) << "the editor has the terminal in its own mode at the prompt";
  ASSERT_TRUE(shell.Signal(SIGTERM));
  // 128 plus the signal number is the status expected for an end by SIGTERM: 143 where SIGTERM is
  // 15.
  EXPECT_EQ(shell.WaitForExit(10000), 128 + SIGTERM) << Shown(shell) << shell.Errors();
  ASSERT_TRUE(shell.TerminalModes(modes));
  EXPECT_EQ(Modes(modes), before);
  if (capturing) {
    Json::Value parsed;
    // The capture file parses, so the shell wrote the whole document before it ended.
    EXPECT_TRUE(Json::Reader().parse(ReadFile(capture), parsed)) << "the capture was finished";
  }
}

TEST_F(KnobshellConsoleTest, CtrlCDuringALineCancelsItAndThePromptComesBack) {
  ChildProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = ConsoleEnvironment(), .streams = Streams::Console}));
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
  // True when the terminal turns Ctrl-C into a signal itself, which is the case only while its
  // ISIG flag is set.
  const auto ctrlCIsASignal = [&shell] {
    termios modes{};
    return shell.TerminalModes(modes) && (modes.c_lflag & ISIG) != 0;
  };
  // The editor reads with Ctrl-C as a key, and gives the terminal its signal keys back while the
  // line runs: Ctrl-C is the terminal's signal then.
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return !ctrlCIsASignal(); }));
  ASSERT_TRUE(shell.Write("wait 30\n"));
  // While "wait 30" runs the flag must be on again, so the Ctrl-C below arrives as SIGINT.
  ASSERT_TRUE(TestSupport::WaitUntil(ctrlCIsASignal));
  const size_t from = shell.Output().size();
  ASSERT_TRUE(shell.Write(kCtrlC));
  // A new prompt after the Ctrl-C means the wait ended early and the shell kept running.
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000, from)) << "the wait was cancelled: " << Shown(shell);
  Type(shell, "help layerhud select\n", "select <layer-number>\n=> ");
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0) << Shown(shell);
  EXPECT_EQ(shell.Errors(), "");
}

// Runs the signal test once idle and once with a capture running.
INSTANTIATE_TEST_SUITE_P(Capture, KnobshellConsoleSignalTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "Capturing" : "Idle");
                         });

// Runs without a terminal that only wait out the shell's runtime limit use the test build, with a
// tenth of the real times.
TestSupport::ProcessOptions ScaledTiming(TestSupport::ProcessOptions options) {
  // Scales the shell's times to a tenth; only the separate scaled-timing build is run with this.
  options.environment["VLM_TIMING_SCALE"] = "0.1";
  return options;
}

struct NoRuntimeCase {
  const char* name;
  // Command-line arguments; any "FILE" is replaced by a command file with the piped lines.
  std::vector<std::string> arguments;  // "FILE" stands for a command file with the same lines
};

class KnobshellNoRuntimeTest : public KnobshellProgramTest,
                               public ::testing::WithParamInterface<NoRuntimeCase> {};

TEST_P(KnobshellNoRuntimeTest, WithoutATerminalTheRuntimeIsGivenUpWithTheReason) {
  // No runtime library where the loader looks, and no service.
  TestSupport::ProcessOptions options;
  options.environment = RuntimeEnvironment();
  // The work folder holds no runtime library, so every attempt to load one fails.
  options.environment["LIBVLM_DLL_DIR"] = work_.Path();
  options.input = "layerhud select 1\nexit\n";
  options.timeoutMs = 20000;
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments) {
    if (argument == "FILE") {
      argument = CommandFile(options.input);
    }
  }
  // The scaled-timing build with a tenth of the real times, so its wait for the runtime ends
  // within the 20 s limit.
  const auto r = TestSupport::RunProcess(KNOBSHELL_SCALED_TIMING_PATH, arguments, ScaledTiming(options));
  EXPECT_FALSE(r.timedOut) << r.out;
  // Giving up on the runtime ends the shell with 1, not with the 255 of other failures.
  EXPECT_EQ(r.exitStatus, 1) << r.out;
  EXPECT_TRUE(r.out.starts_with(kUnreachable + kRetry)) << r.out;
  // One retry every tenth of 3 s for a tenth of 30 s, fewer when an attempt itself takes long.
  EXPECT_LE(Occurrences(r.out, kRetry), 10u) << r.out;
  const std::string reason = "ERROR: Unable to start debug session: vlmError_";
  ASSERT_NE(r.out.find(reason), std::string::npos) << r.out;
  // The newline found after the reason is the final byte of the output.
  EXPECT_EQ(r.out.find('\n', r.out.find(reason)), r.out.size() - 1) << "the reason is the last line";
  EXPECT_EQ(r.out.find("=> "), std::string::npos) << "no line ran";
  EXPECT_EQ(r.err, "");
}

// An option other tools take and an unknown option are both run the same way as no option at all.
INSTANTIATE_TEST_SUITE_P(
    Runs, KnobshellNoRuntimeTest,
    ::testing::Values(NoRuntimeCase{"CommandFile", {"-f", "FILE"}},
                      NoRuntimeCase{"Pipe", {}},
                      NoRuntimeCase{"PipeWithAnOptionOfOtherTools", {"--verbose"}},
                      NoRuntimeCase{"PipeWithAnUnknownOption", {"--bogus", "-x"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KnobshellProgramTest, AScriptStartedBeforeTheRuntimeWaitsForIt) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  // The runtime's folder appears whole, as an installation finishing does.
  const std::string installed = work_.Path() + "/runtime";
  const std::string staged = work_.Path() + "/staged";
  // A staged copy of the signed runtime folder, outside the place the shell is told to look.
  std::filesystem::copy(RuntimeEnvironment()["LIBVLM_DLL_DIR"].value(), staged);
  ChildProcess shell;
  Environment environment = RuntimeEnvironment();
  environment["LIBVLM_DLL_DIR"] = installed;
  // The scaled times make the retries come quickly, so several fail before the runtime appears.
  environment["VLM_TIMING_SCALE"] = "0.1";
  ASSERT_TRUE(shell.Start(KNOBSHELL_SCALED_TIMING_PATH, {"-f", CommandFile("server:one\n")},
                          {.environment = environment}));
  // More failed starts than a script was once given before it gave up.
  ASSERT_TRUE(shell.WaitForOutput(Repeated(kRetry, 4), 10000)) << shell.Output();
  // A rename within the work folder makes the runtime folder appear whole at once, never half
  // copied.
  std::filesystem::rename(staged, installed);
  EXPECT_EQ(shell.WaitForExit(10000), 0) << shell.Output();
  // After the rename one more failed attempt may still be printed, then the command runs and the
  // link closes normally.
  EXPECT_TRUE(shell.Output().ends_with(kRetry + "=> ran one\n=> " + kLinkClosed)) << shell.Output();
}

}  // namespace
