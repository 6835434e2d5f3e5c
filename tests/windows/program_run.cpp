/*
 * Runs a program and returns its exit code, standard output and standard error. It builds one
 * command line from the program and its arguments, starts the program with three pipes as its
 * standard handles and reads output and error on two threads while it waits. The input pipe is
 * closed at once, so the program sees the end of its input. A program still running at the timeout
 * is terminated and flagged, and both captured texts have their CRLF pairs turned into LF.
 */
#include "tests/windows/program_run.h"

#include <thread>

#include "tests/windows/windows_test_support.h"
#include "tests/support/windows/command_line.h"

namespace WindowsTest {
namespace {

// Only a '\r' directly followed by '\n' is dropped; a lone or trailing '\r' stays, so "a\r\nb\r"
// becomes "a\nb\r".
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// ReadFile fails or reads zero bytes only once every writing end is closed, which is why the
// parent must close its own copies before draining.
void Drain(HANDLE pipe, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) {
  ProgramRun run;
  std::string line;
  TestSupport::AppendCommandLineWord(line, program);
  for (const std::string& argument : arguments) TestSupport::AppendCommandLineWord(line, argument);

  // The handles are made inheritable so the child can receive them; the test's own ends are then
  // marked non-inheritable.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE pipes[3][2] = {};  // input, output, error: {reading end, writing end}
  for (auto& pipe : pipes) {
    if (!CreatePipe(&pipe[0], &pipe[1], &inheritable, 0)) return run;
  }
  // The test's ends stay here.
  SetHandleInformation(pipes[0][1], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(pipes[1][0], HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(pipes[2][0], HANDLE_FLAG_INHERIT, 0);
  CloseHandle(pipes[0][1]);  // the input is at its end from the start

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = pipes[0][0];
  startup.hStdOutput = pipes[1][1];
  startup.hStdError = pipes[2][1];
  PROCESS_INFORMATION created{};
  run.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created) != 0;
  // The child now holds its own copies of these ends; without closing ours, Drain would never see
  // the pipes end and its threads would never finish.
  CloseHandle(pipes[0][0]);
  CloseHandle(pipes[1][1]);
  CloseHandle(pipes[2][1]);
  if (!run.started) {
    CloseHandle(pipes[1][0]);
    CloseHandle(pipes[2][0]);
    return run;
  }
  CloseHandle(created.hThread);
  // Both pipes are drained while the process runs, so a child that fills one pipe's buffer is not
  // blocked from writing and can still exit.
  std::thread errors([&] { Drain(pipes[2][0], run.err); });
  std::thread output([&] { Drain(pipes[1][0], run.out); });
  // After a timeout, the wait following TerminateProcess makes the exit code read below final (1)
  // instead of STILL_ACTIVE.
  if (WaitForSingleObject(created.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
    run.timedOut = true;
    TerminateProcess(created.hProcess, 1);
    WaitForSingleObject(created.hProcess, INFINITE);
  }
  GetExitCodeProcess(created.hProcess, &run.exitCode);
  CloseHandle(created.hProcess);
  // The threads are joined before the reading ends they use are closed.
  output.join();
  errors.join();
  CloseHandle(pipes[1][0]);
  CloseHandle(pipes[2][0]);
  run.out = WithoutCarriageReturns(run.out);
  run.err = WithoutCarriageReturns(run.err);
  return run;
}

}  // namespace WindowsTest
