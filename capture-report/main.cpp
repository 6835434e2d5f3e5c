// The capture-report program: summary, timeline and frame-time chart of a Knobshell capture file.

#include <cstdio>
#include <string>
#include <vector>

#include "capture-report/report_commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return CaptureReport::RunCaptureReport(arguments, stdout, stderr);
}
