#pragma once

// The JUnit XML report of a run (--junit FILE): one <testsuite name="Certifier"> with a
// <testcase classname="Certifier"> per selected test in catalogue order. A failed test carries a
// <failure> whose message is its first ERROR line and whose body holds all of them; a test that
// ended without a verdict, or that an early end kept from running, is <skipped>; the test during
// which the run ended early carries an <error> with the reason. Each test's lines go to its
// <system-out>/<system-err>, the lines outside every test to the suite's.

#include <string>
#include <string_view>

#include "certifier/ci/run_record.h"
#include "platform/safe_text.h"
#include "platform/unique_fd.h"

namespace TrcValidator {

// Every text from the run goes into the report through Platform::XmlSafeText.
using Platform::XmlSafeText;

// The report's file, opened before the run so that a path that cannot take the report fails before
// the run, not after it. A regular file (or a new one) is made empty then and written whole at the
// end. A FIFO or a device is opened without waiting for a reader (a FIFO no process reads fails
// at once) and kept open until the report goes into it, once, so a reader that waits on it gets
// one whole report and no early end of input.
class JUnitReportFile {
 public:
  // False with errno set; `problem` then says why, for the message.
  bool Open(const std::string& path, std::string& problem);
  // Writes the report; false with errno set when it could not be written.
  bool Write(const RunSnapshot& run);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  Platform::UniqueFd special_;  // a FIFO's or a device's, until Write
};

// Writes the report to `path`, replacing a regular file; false (with errno set) when it could not
// be written.
bool WriteJUnitReport(const std::string& path, const RunSnapshot& run);

}  // namespace TrcValidator
