#pragma once

// capture-report's commands for a CI job: check (budgets on one capture) and compare (two
// captures, with a gate on regressions). Each returns kGateMet, kGateMissed or kGateBadInput.

#include <cstdio>

#include "capture-report/command_line.h"

namespace CaptureReport {

int CheckCommand(const CommandLine& line, FILE* out, FILE* err);
int CompareCommand(const CommandLine& line, FILE* out, FILE* err);

}  // namespace CaptureReport
