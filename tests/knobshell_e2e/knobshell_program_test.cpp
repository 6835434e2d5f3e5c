// The knobshell program end to end: its options, prompts and exit codes, with the stand-in runtime
// library (signed, since Knobshell enforces the runtime's signature) and a debug-command endpoint
// hosted in the test's own process.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/knobshell/debug_command_server.h"
#include "tests/knobshell_e2e/shell_process.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/subprocess.h"

namespace {

using KnobshellTest::DebugCommandServer;
using KnobshellTest::ShellProcess;
using Environment = std::map<std::string, std::optional<std::string>>;

const std::string kTopLevelHelp =
    "\texit\n\thelp\n\tlayer\n\tlayerhud\n\tperfhud\n\tservice\n\tstereohud\n";
const std::string kHint = "To send server-side commands, prefix them with \"server:...\"\n";
const std::string kRetry = "ERROR: Unable to start debug session, retrying...\n";
const std::string kUnreachable =
    "Unable to connect to service: NotFound: Server endpoint not found\n";
const std::string kLinkClosed = "ServerCommands::CmdClient: IPC link closed\n";
constexpr int kExitFailure = 255;  // -1 as the system reports it

std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) {
    result += text;
  }
  return result;
}

class KnobshellProgramTest : public ::testing::Test {
 protected:
  // One signing chain and one signed copy of the stand-in runtime for the whole suite; making a
  // chain takes a while.
  static void SetUpTestSuite() {
    folders_ = new Folders;
    folders_->trust = LoaderTest::MakeSigningChain("good", folders_->chain.Path());
    LoaderTest::SignLibrary(folders_->chain.Path(),
                            LoaderTest::CopyFixtureRuntime("full", folders_->signedRuntime.Path()));
    LoaderTest::CopyFixtureRuntime("full", folders_->unsignedRuntime.Path());
  }
  static void TearDownTestSuite() {
    delete folders_;
    folders_ = nullptr;
  }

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
    TestSupport::ProcessOptions options;
    options.environment = RuntimeEnvironment(signedRuntime);
    options.input = input;
    options.timeoutMs = timeoutMs;
    return TestSupport::RunProcess(KNOBSHELL_PATH, arguments, options);
  }

  std::string CommandFile(const std::string& content) {
    const std::string path = work_.Path() + "/commands.txt";
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  struct Folders {
    LoaderTest::TempDir chain;
    LoaderTest::TempDir signedRuntime;
    LoaderTest::TempDir unsignedRuntime;
    std::string trust;
  };
  static Folders* folders_;
  LoaderTest::TempDir work_;
};

KnobshellProgramTest::Folders* KnobshellProgramTest::folders_ = nullptr;

TEST_F(KnobshellProgramTest, HelpFromACommandFileAddsTheServiceHelpIndented) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  service.SetAnswer("help", {"fsx.Mode <off|Sim45|Clock45|auto>\nrecord <file>\n", 0});
  const auto r = Run({"-f", CommandFile("help\nexit\n")}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=> " + kTopLevelHelp +
                       "\nServer-side command(s):\n\tfsx.Mode <off|Sim45|Clock45|auto>\n"
                       "\trecord <file>\n\n=> " +
                       kLinkClosed);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(service.DebugModeCalls(), 1);
}

TEST_F(KnobshellProgramTest, ServerLinesFromStandardInputShowTheReplyOrTheFailedStatus) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  service.SetAnswer("fsx.Mode", {"Sim45", 0});
  service.SetAnswer("bad", {"no such command", 4});
  const auto r = Run({}, "server:fsx.Mode\nserver:bad\nserver:\nhelp layerhud select\n");
  EXPECT_EQ(r.exitStatus, 0) << "the end of input ends the shell like exit";
  EXPECT_EQ(r.out, "=> Sim45\n=> Server command failed with status: 4\nno such command\n=> ran \n"
                   "=> select <layer-number>\n=> " +
                       kLinkClosed);
  EXPECT_EQ(r.err, "");
}

TEST_F(KnobshellProgramTest, DisabledServerCommandsAnswerLocallyOnly) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  const auto r = Run({"-d", "-s"}, "server:fsx.Mode\nhelp\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, "=>    Error: Server commands not allowed!\n=> " + kTopLevelHelp + "\n=> " +
                       kLinkClosed)
      << "the start-up link is still made and closed at the end";
  for (const std::string& command : service.Commands()) {
    EXPECT_EQ(command, "fsx.Mode") << "only the shell's own query reaches the service";
  }
}

TEST_F(KnobshellProgramTest, WithoutTheServiceDisabledServerCommandsStillRun) {
  const auto r = Run({"-d"}, "layerhud select 3\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out, kUnreachable + "=> => ");
}

TEST_F(KnobshellProgramTest, WithoutTheServiceServerCommandsEndTheShellWithMinusOne) {
  const auto r = Run({}, "help\n");
  EXPECT_EQ(r.exitStatus, kExitFailure);
  EXPECT_EQ(r.out, kUnreachable + kUnreachable +
                       "Failed to connect to service for server commands\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(KnobshellProgramTest, UnopenableCommandFileEndsWithMinusOne) {
  const auto r = Run({"-f", work_.Path() + "/missing.txt"}, "");
  EXPECT_EQ(r.exitStatus, kExitFailure);
  EXPECT_EQ(r.out, "ERROR: Unable to open file: " + work_.Path() + "/missing.txt\n");
}

TEST_F(KnobshellProgramTest, UsageEndsWithZero) {
  const auto r = Run({"--help", "-f", work_.Path() + "/missing.txt"}, "");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.out,
            "USAGE: CLI [OPTIONS]\n\n"
            "   -h|--help                      Print this help message\n"
            "   -f|--file FILE                 Specify a file that contains debug commands\n"
            "   -d|--disable-server-commands   Disable generic server-side string commands\n");
}

TEST_F(KnobshellProgramTest, UnsignedRuntimeIsRetriedEveryThreeSeconds) {
  DebugCommandServer service;
  ASSERT_TRUE(service.Start());
  const auto r = Run({}, "exit\n", /*signedRuntime=*/false, /*timeoutMs=*/4500);
  EXPECT_TRUE(r.timedOut) << "the shell keeps waiting for a runtime it may load";
  EXPECT_TRUE(r.out == kRetry || r.out == Repeated(kRetry, 2)) << r.out;
}

TEST_F(KnobshellProgramTest, LostLinkIsReportedAndReopenedBeforeTheNextPrompt) {
  auto first = std::make_unique<DebugCommandServer>();
  ASSERT_TRUE(first->Start());
  ShellProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, RuntimeEnvironment(), ShellProcess::Input::Pipe));
  ASSERT_TRUE(shell.Write("server:one\n"));
  ASSERT_TRUE(shell.WaitForOutput("ran one\n=> ", 10000)) << shell.Output();

  first->Stop();
  ASSERT_TRUE(shell.WaitForOutput(kLinkClosed, 10000)) << shell.Output();
  first.reset();
  DebugCommandServer second;
  ASSERT_TRUE(second.Start());
  // The line typed at the open prompt still meets the closed link; the next prompt reconnects.
  ASSERT_TRUE(shell.Write("server:two\nserver:three\n"));
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  EXPECT_EQ(shell.Output(), "=> ran one\n=> " + kLinkClosed +
                                "Server command failed with status: 5\n=> ran three\n=> " +
                                kLinkClosed);
  EXPECT_EQ(second.DebugModeCalls(), 1);
  EXPECT_EQ(shell.Errors(), "");
}

struct HintCase {
  const char* name;
  ShellProcess::Input input;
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
  for (std::string& argument : arguments) {
    if (argument == "FILE") {
      argument = CommandFile("server:x\n");
    }
  }
  ShellProcess shell;
  ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, arguments, RuntimeEnvironment(), c.input));
  ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();
  shell.EndInput();
  EXPECT_EQ(shell.WaitForExit(10000), 0);
  EXPECT_EQ(shell.Output().starts_with(kHint + "=> "), c.hint) << shell.Output();
  EXPECT_EQ(shell.Output().find(kHint) != std::string::npos, c.hint) << shell.Output();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, KnobshellHintTest,
    ::testing::Values(HintCase{"Terminal", ShellProcess::Input::Terminal, {}, true},
                      HintCase{"TerminalWithoutServerCommands", ShellProcess::Input::Terminal,
                               {"-d"}, false},
                      HintCase{"TerminalWithACommandFile", ShellProcess::Input::Terminal,
                               {"-f", "FILE"}, false},
                      HintCase{"Pipe", ShellProcess::Input::Pipe, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
