#pragma once

// A JUnit XML report as CI servers read it: one <testsuite> with its properties and one <testcase>
// per check, each passed, failed, in error or skipped, with the output that belongs to it.
//   JUnit::Suite suite{.name = "capture-report check", .timestamp = JUnit::UtcTimestamp()};
//   suite.cases.push_back({.classname = "capture-report check", .name = "lost=0"});
//   JUnit::WriteSuite(file, suite);

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace JUnit {

enum class Outcome { Passed, Failure, Error, Skipped };

struct TestCase {
  std::string classname;
  std::string name;
  double seconds = 0.0;
  std::vector<std::pair<std::string, std::string>> properties;  // none: no <properties> element
  Outcome outcome = Outcome::Passed;
  std::string message;  // the outcome's message attribute (not for a passed case)
  std::string body;     // the outcome's text; none when empty
  std::string out;      // <system-out>; none when empty
  std::string err;      // <system-err>; none when empty
};

struct Suite {
  std::string name;
  double seconds = 0.0;
  std::string timestamp;  // UTC, "YYYY-MM-DDTHH:MM:SS" (UtcTimestamp)
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<TestCase> cases;
  // Errors that belong to no case (a run that ended before its first one), added to the count.
  int errorsOutsideCases = 0;
  std::string out;  // the suite's own <system-out>/<system-err>; none when empty
  std::string err;
};

// Writes `suite` as a whole XML document to `file` (which stays the caller's); the counts come
// from the cases' outcomes, the host name from the system. Every text goes through
// Platform::XmlSafeText, so the document is valid XML whatever the texts hold. False when a write
// failed (errno set).
bool WriteSuite(FILE* file, const Suite& suite);

// Seconds as the report gives them: three decimals, never negative ("12.345").
std::string FormatSeconds(double seconds);

// A text's lines as one line (line breaks become single spaces), for an attribute.
std::string OneLine(const std::string& text);

// The present moment, UTC, as a suite's timestamp.
std::string UtcTimestamp();

}  // namespace JUnit
