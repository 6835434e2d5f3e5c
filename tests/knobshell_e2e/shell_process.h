#pragma once

// The knobshell program run as a child process that a test talks to: standard input is a pipe
// or a pseudo-terminal the test writes lines into; standard output and standard error are
// collected while the test waits for what it expects.

#include <sys/types.h>
#include <termios.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace KnobshellTest {

class ShellProcess {
 public:
  // Pipe and Terminal: standard output and error are pipes. Console: standard output is the same
  // pseudo-terminal as standard input (echo off, as the line editor wants it), read as Output();
  // standard error stays a pipe.
  enum class Input { Pipe, Terminal, Console };

  ShellProcess() = default;
  // Kills a process that still runs and reaps it.
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  // Starts `program` with `arguments`; `environment` sets (value) or removes (nullopt) variables.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::map<std::string, std::optional<std::string>>& environment, Input input);

  bool Write(const std::string& text);
  // End of input: the pipe is closed; a terminal gets its end-of-file character.
  void EndInput();

  // Collects output until all of it contains `text` after byte `from`; false when the limit
  // passes or the process has closed its output first.
  bool WaitForOutput(const std::string& text, int timeoutMs, size_t from = 0);
  // Collects output until the process ends; its exit status (128 + signal when killed), or
  // nothing when it still runs after the limit.
  std::optional<int> WaitForExit(int timeoutMs);
  void Kill();
  // Sends `signal` to the process; false when it has ended.
  bool Signal(int signal);

  pid_t Pid() const { return pid_; }
  // The terminal's master side with Input::Terminal (its modes are the terminal's), else -1.
  int TerminalFd() const { return input_ == Input::Terminal ? inFd_ : -1; }
  // With Input::Terminal or Input::Console: the terminal's modes before the program started.
  const termios& TerminalModesAtStart() const { return startModes_; }
  // The terminal's modes now (the same terminal as TerminalModesAtStart); false without one.
  bool TerminalModes(termios& modes) const;

  const std::string& Output() const { return out_; }
  const std::string& Errors() const { return err_; }

 private:
  // Reads what is there, waiting up to timeoutMs for something; false once both outputs closed.
  bool Collect(int timeoutMs);
  void CloseAll();

  pid_t pid_ = -1;
  int inFd_ = -1;  // the pipe's writing end, or the terminal's master side
  int outFd_ = -1;
  int errFd_ = -1;
  Input input_ = Input::Pipe;
  termios startModes_{};
  std::string out_;
  std::string err_;
  std::optional<int> exitStatus_;
};

}  // namespace KnobshellTest
