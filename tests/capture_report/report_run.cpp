/*
 * Runs capture-report in this process against two temporary files, then reads each file back into
 * a string and closes it, so the ReportRun holds the status and both streams.
 */
#include "tests/capture_report/report_run.h"

#include <cstdio>

#include "capture-report/report_commands.h"

namespace CaptureReportTest {
namespace {

std::string Drain(FILE* file) {
  std::string text;
  // The run leaves the position at the end of the file, so without rewinding nothing would be
  // read.
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace

ReportRun Report(const std::vector<std::string>& arguments) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  ReportRun run;
  run.status = CaptureReport::RunCaptureReport(arguments, out, err);
  run.out = Drain(out);
  run.err = Drain(err);
  return run;
}

}  // namespace CaptureReportTest
