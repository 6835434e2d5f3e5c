#pragma once

// A program run to its end by a Windows suite: its arguments, standard input at its end from the
// start, standard output and error collected apart. (The kit's RunProcess is POSIX's own.)
//
//   const WindowsTest::ProgramRun r = WindowsTest::RunProgram("knobshell.exe", {"-d", "-f", file});
//   EXPECT_EQ(r.exitCode, 0);

#include <string>
#include <vector>

namespace WindowsTest {

struct ProgramRun {
  bool started = false;
  bool timedOut = false;  // ended by force after the time limit
  unsigned long exitCode = 0;
  std::string out;  // carriage returns before line feeds taken out, as a console shows the text
  std::string err;
};

// Runs `program` (looked for beside the test program first when named without a folder).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs = 60000);

}  // namespace WindowsTest
