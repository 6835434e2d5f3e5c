#pragma once

// Reading Certifier's JUnit report as a CI server does: validated against the JUnit schema by an
// independent XML parser (xmllint), then read element by element.

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace JUnitCheck {

// Empty when the file is well-formed XML that validates against the JUnit schema; otherwise what
// the validator said.
std::string SchemaErrors(const std::string& path);

struct TestCase {
  std::string name;
  std::string classname;
  double time = -1.0;
  std::map<std::string, std::string> properties;
  std::string outcome;  // "passed", "failure", "error" or "skipped"
  std::string message;  // the outcome's message attribute
  std::string body;     // the outcome's text
  std::string out;      // <system-out>
  std::string err;      // <system-err>
};

struct Suite {
  std::map<std::string, std::string> attributes;
  std::map<std::string, std::string> properties;
  std::vector<TestCase> cases;
  std::string out;
  std::string err;
};

// The report's testsuite; nothing when the file does not parse or has no testsuite root.
std::optional<Suite> ReadSuite(const std::string& path);

// The testsuite's count attributes: its cases and how many of them failed, erred or were skipped.
struct Counts {
  int tests = -1;
  int failures = -1;
  int errors = -1;
  int skipped = -1;
  bool operator==(const Counts&) const = default;
};
void PrintTo(const Counts& counts, std::ostream* out);

// The suite's counts; -1 for an attribute that is missing or not a count.
//
//   EXPECT_EQ(CountsOf(*suite), (Counts{.tests = 3, .failures = 2, .errors = 0, .skipped = 0}));
Counts CountsOf(const Suite& suite);

// The catalogue's names in report order.
std::vector<std::string> Names(const Suite& suite);

}  // namespace JUnitCheck
