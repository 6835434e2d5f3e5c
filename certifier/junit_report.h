#pragma once

// The JUnit XML report of a run (--junit FILE): one <testsuite name="Certifier"> with a
// <testcase classname="Certifier"> per selected test in catalogue order. A failed test carries a
// <failure> whose message is its first ERROR line and whose body holds all of them; a test that
// ended without a verdict, or that an early end kept from running, is <skipped>; the test during
// which the run ended early carries an <error> with the reason. Each test's lines go to its
// <system-out>/<system-err>, the lines outside every test to the suite's.

#include <string>
#include <string_view>

#include "certifier/run_record.h"
#include "platform/safe_text.h"

namespace TrcValidator {

// Every text from the run goes into the report through Platform::XmlSafeText.
using Platform::XmlSafeText;

// A text's lines as one line (line breaks become single spaces), for an attribute.
std::string OneLine(const std::string& text);

// Writes the report to `path`, replacing it; false (with errno set) when it could not be written.
bool WriteJUnitReport(const std::string& path, const RunSnapshot& run);

}  // namespace TrcValidator
