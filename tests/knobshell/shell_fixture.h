#pragma once

// The shell run end to end over the test doubles: standard input from a string, output captured.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "knobshell/app/command_loop.h"
#include "tests/knobshell/knobshell_doubles.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace KnobshellTest {

inline const std::string kTopLevelHelp =
    "\texit\n\thelp\n\tlayer\n\tlayerhud\n\tperfhud\n\tservice\n\tstereohud\n\ttelemetry\n";
inline const std::string kRetry = "ERROR: Unable to start debug session, retrying...\n";
inline const std::string kNote =
    "Note: This is probably due to mismatch between your installed runtime version\n"
    "      and the SDK version this tool is build against.\n"
    "      This tool is built against 1.13.0.\n\n";
inline const std::string kUnreachable = "Unable to connect to service: NotFound: Server endpoint not found\n";
inline const std::string kHint = "To send server-side commands, prefix them with \"server:...\"\n";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A command file on disk for -f, removed with the fixture (with anything made beside it).
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& content) : path_(folder_ / "file.txt") {
    TestSupport::WriteFile(path_, content);
  }
  std::string Path() const { return path_; }

 private:
  TestSupport::TempDir folder_{"knobshell-test-"};
  std::string path_;
};

class LoopTest : public ::testing::Test {
 protected:
  LoopTest() {
    server.output = &output;
    server.journal = &journal;
    runtime.journal = &journal;
  }

  // Runs the shell with `input` as standard input.
  int Run(const std::string& input, const std::vector<std::string>& arguments = {},
          bool terminal = false) {
    std::unique_ptr<std::FILE, FileCloser> in(std::tmpfile());
    std::fwrite(input.data(), 1, input.size(), in.get());
    std::rewind(in.get());
    Knobshell::ShellEnvironment environment{runtime, server, output, in.get(), terminal,
                                            [this](std::chrono::milliseconds delay) {
                                              sleeps.push_back(delay);
                                              clock += delay;
                                            }};
    environment.errors = &errors;
    environment.standardOutputIsTerminal = outputIsTerminal;
    environment.now = [this] { return clock; };
    environment.timing = timing;
    environment.interrupt = interrupt;
    return Knobshell::RunKnobshell(arguments, environment);
  }

  std::vector<std::string> Setters() const { return runtime.CallsStartingWith("Set"); }

  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  CapturedOutput errors;  // the refusals
  std::vector<std::string> journal;
  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::steady_clock::time_point clock{};  // moves on only by the shell's sleeps
  Knobshell::ShellTiming timing{};
  Knobshell::CommandInterrupt* interrupt = nullptr;  // Ctrl-C for someone typing
  bool outputIsTerminal = false;  // standard output goes to a terminal
};

}  // namespace KnobshellTest
