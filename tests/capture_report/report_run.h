#pragma once

// capture-report run in this process, its two output streams collected.

#include <string>
#include <vector>

namespace CaptureReportTest {

struct ReportRun {
  int status = -1;
  std::string out;
  std::string err;
};

// RunCaptureReport with `arguments` (the command first), standard output and error captured.
ReportRun Report(const std::vector<std::string>& arguments);

}  // namespace CaptureReportTest
