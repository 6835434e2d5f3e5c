#pragma once

// A program run as a child of the test: arguments, environment changes and working folder given;
// standard input a pipe or a pseudo-terminal the test writes into; standard output and error
// collected while the test waits for what it expects. RunProcess runs one to its end.
//
//   TestSupport::ChildProcess shell;
//   ASSERT_TRUE(shell.Start(KNOBSHELL_PATH, {}, {.environment = environment, .streams = Streams::Console}));
//   ASSERT_TRUE(shell.WaitForOutput("=> ", 10000)) << shell.Output();

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace TestSupport {

// Where the child's standard streams lead.
enum class Streams {
  Pipes,          // input, output and error are pipes
  TerminalInput,  // input is a pseudo-terminal without echo; output and error are pipes
  Console,        // input and output are a pseudo-terminal without echo, the child's controlling
                  // terminal, as a console is; error is a pipe
  Terminal,       // all three are one pseudo-terminal with its usual modes, the child's controlling
                  // terminal, as in a terminal window
};

struct ChildOptions {
  EnvironmentChanges environment{};  // on top of this process's environment
  std::string workingFolder{};       // empty: this process's
  Streams streams = Streams::Pipes;
  unsigned short terminalRows = 0;     // the pseudo-terminal's size; 0: left unset
  unsigned short terminalColumns = 0;
  // The child is killed when the thread that started it ends, so a helper program never outlives
  // a test program that crashed.
  bool killedWithTest = false;
};

// A run to the end.
struct ProcessOptions : ChildOptions {
  // Written to standard input as the program reads it; then the input ends: a pipe is closed, a
  // pseudo-terminal stays open as a person's would.
  std::string input;
  int timeoutMs = 60000;  // then the program is killed
};

struct ProcessResult {
  int exitStatus = -1;    // the exit status, or 128 + signal when killed; -1 when it did not start
  bool timedOut = false;  // killed after the time limit
  std::string out;        // with a terminal: everything the terminal received
  std::string err;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills a child that still runs and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` (a path) with `arguments`; false when it could not be started. A program
  // that cannot be executed ends with 127, a working folder that cannot be entered with 126.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, const ChildOptions& options = {});

  // Writes all of `text` to standard input; false when the input is closed or the child stopped reading.
  bool Write(const std::string& text);
  // End of input: a pipe is closed; a terminal gets its end-of-file character.
  void EndInput();
  // Closes the test's end of a standard output pipe, as `head` does once it has its lines: the
  // child's next write there finds no reader (SIGPIPE, which children start with at its default
  // action). Nothing happens with a pseudo-terminal.
  void CloseOutput();

  // Collects output until all of it contains `text` after byte `from`; false when the limit
  // passes or the child has closed its output first.
  bool WaitForOutput(const std::string& text, int timeoutMs, size_t from = 0);
  // Collects output until the child ends, then what it left in its outputs; its exit status (128 +
  // signal when killed), or nothing when it still runs after the limit.
  std::optional<int> WaitForExit(int timeoutMs);
  // Sends `signal`; false when the child has ended.
  bool Signal(int signal);
  // SIGKILL, then waits for the end.
  void Kill();

  pid_t Pid() const { return pid_; }
  // Standard output (with Console or Terminal: everything the terminal received) and standard
  // error, as collected so far.
  const std::string& Output() const { return out_; }
  const std::string& Errors() const { return err_; }

  // With a pseudo-terminal: its master side (its modes are the terminal's), else -1.
  int TerminalFd() const { return streams_ != Streams::Pipes ? inFd_ : -1; }
  // With a pseudo-terminal: its modes before the program started.
  const termios& TerminalModesAtStart() const { return startModes_; }
  // The terminal's modes now; false without one.
  bool TerminalModes(termios& modes) const;

 private:
  friend ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                                  const ProcessOptions& options);

  // Opens the parent's ends of the child's streams and gives the child's; false when one failed.
  bool OpenStreams(const ChildOptions& options, int& childIn, int& childOut, int& childErr);
  // Reads what is there and writes pending input, waiting up to timeoutMs for either; false once
  // both outputs are closed.
  bool Collect(int timeoutMs);
  void CloseAll();

  pid_t pid_ = -1;
  Streams streams_ = Streams::Pipes;
  int inFd_ = -1;   // the input pipe's writing end, or the terminal's master side
  int outFd_ = -1;  // the output pipe's reading end, or the master side again
  int errFd_ = -1;  // the error pipe's reading end; -1 when error goes to the terminal
  termios startModes_{};
  std::string pendingInput_;  // written as the child reads it (RunProcess)
  size_t pendingWritten_ = 0;
  std::string out_;
  std::string err_;
  std::optional<int> exitStatus_;
};

// Runs `program` until it has closed its outputs (or the limit passes) and ended.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options = {});

}  // namespace TestSupport
