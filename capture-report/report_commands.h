#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace CaptureReport {

// The capture-report program without its entry: `arguments` without the program name, the
// report on `out`, errors and usage on `err`. Returns the exit status (ExitStatus in
// command_line.h): for summary, trace and plot 0 done, 1 a capture that could not be read or an
// output that could not be written (one line on `err` naming the file and the position), 2 a
// command line that is not understood; for check and compare 0 met, 1 missed, 2 bad input.
// --help (the usage) and --version ("capture-report <version>") print on `out` and return 0.
int RunCaptureReport(const std::vector<std::string>& arguments, FILE* out, FILE* err);

}  // namespace CaptureReport
