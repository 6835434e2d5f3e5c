/*
 * Builds the whole JUnit report in memory through Writer, which wraps XmlPrinter and passes every
 * attribute value and text through `Platform::XmlSafeText`. WriteSuite writes the finished string
 * to the file with a single fwrite. It counts outcomes before opening `<testsuite>`, because the
 * counts are that element's attributes. Each case then writes, in order, its properties, its
 * outcome element (none when passed) and its outputs.
 */
#include "junit/junit_document.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "junit/xml_printer.h"
#include "platform/host_name.h"
#include "platform/safe_text.h"

namespace JUnit {
namespace {

// The printer escapes the markup characters; the text is made valid XML first.
class Writer {
 public:
  void Open(const char* element) { printer_.Open(element); }
  void Close() { printer_.Close(); }
  void Attribute(const char* name, const std::string& value) {
    printer_.Attribute(name, Platform::XmlSafeText(value));
  }
  void Text(const std::string& text) { printer_.Text(Platform::XmlSafeText(text)); }
  void Declaration() { printer_.Declaration(); }
  const std::string& Document() const { return printer_.Document(); }

  // An element with a message attribute and an optional body.
  void Outcome(const char* element, const std::string& message, const std::string& body) {
    Open(element);
    Attribute("message", message);
    if (!body.empty()) Text(body);
    Close();
  }

  void Outputs(const std::string& out, const std::string& err) {
    // `system-out` always comes before `system-err`. A stream with empty text gets no element at
    // all.
    for (const auto& [element, text] : {std::pair{"system-out", &out}, std::pair{"system-err", &err}}) {
      if (text->empty()) continue;
      Open(element);
      Text(*text);
      Close();
    }
  }

 private:
  XmlPrinter printer_;
};

const char* OutcomeElement(Outcome outcome) {
  switch (outcome) {
    case Outcome::Failure: return "failure";
    case Outcome::Error: return "error";
    case Outcome::Skipped: return "skipped";
    case Outcome::Passed: break;
  }
  // Passed maps to null, and WriteCase takes null to mean the case writes no outcome element.
  return nullptr;
}

void WriteProperties(Writer& writer, const std::vector<std::pair<std::string, std::string>>& properties) {
  writer.Open("properties");
  for (const auto& [name, value] : properties) {
    writer.Open("property");
    writer.Attribute("name", name);
    writer.Attribute("value", value);
    writer.Close();
  }
  writer.Close();
}

void WriteCase(Writer& writer, const TestCase& testCase) {
  writer.Open("testcase");
  writer.Attribute("classname", testCase.classname);
  writer.Attribute("name", testCase.name);
  writer.Attribute("time", FormatSeconds(testCase.seconds));
  // A case writes `<properties>` only when it has some, while the suite always writes one, even an
  // empty one.
  if (!testCase.properties.empty()) WriteProperties(writer, testCase.properties);
  if (const char* element = OutcomeElement(testCase.outcome)) {
    writer.Outcome(element, testCase.message, testCase.body);
  }
  writer.Outputs(testCase.out, testCase.err);
  writer.Close();
}

}  // namespace

bool WriteSuite(FILE* file, const Suite& suite) {
  // Errors start from `errorsOutsideCases`, and each comparison adds 0 or 1. For example, 1 error
  // outside the cases plus two cases in error gives errors="3".
  int failures = 0, errors = suite.errorsOutsideCases, skipped = 0;
  for (const TestCase& testCase : suite.cases) {
    failures += testCase.outcome == Outcome::Failure;
    errors += testCase.outcome == Outcome::Error;
    skipped += testCase.outcome == Outcome::Skipped;
  }
  Writer writer;
  writer.Declaration();
  writer.Open("testsuite");
  writer.Attribute("name", suite.name);
  writer.Attribute("tests", std::to_string(suite.cases.size()));
  writer.Attribute("failures", std::to_string(failures));
  writer.Attribute("errors", std::to_string(errors));
  writer.Attribute("skipped", std::to_string(skipped));
  writer.Attribute("time", FormatSeconds(suite.seconds));
  writer.Attribute("timestamp", suite.timestamp);
  writer.Attribute("hostname", Platform::HostName());
  WriteProperties(writer, suite.properties);
  for (const TestCase& testCase : suite.cases) WriteCase(writer, testCase);
  writer.Outputs(suite.out, suite.err);
  writer.Close();
  const std::string& document = writer.Document();
  // errno is cleared first, so a failure that sets no errno is reported as EIO rather than as a
  // stale value. The fflush and ferror checks catch buffered writes that fail after fwrite has
  // returned.
  errno = 0;
  if (std::fwrite(document.data(), 1, document.size(), file) != document.size() || std::fflush(file) != 0 || std::ferror(file) != 0) {
    errno = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

std::string FormatSeconds(double seconds) {
  char text[32];
  // Negative times print as "0.000"; for example, 12.3456 prints as "12.346".
  std::snprintf(text, sizeof text, "%.3f", seconds < 0 ? 0.0 : seconds);
  return text;
}

std::string OneLine(const std::string& text) {
  std::string line;
  bool pendingSpace = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      // Only a break that follows some text leaves a space pending, and only a later character
      // writes it. So "a\r\nb" becomes "a b", while leading and trailing breaks vanish.
      pendingSpace = !line.empty();
      continue;
    }
    if (pendingSpace) line += ' ';
    pendingSpace = false;
    line += c;
  }
  return line;
}

std::string UtcTimestamp() {
  // The C++20 calendar: the same on every system, and no shared buffer as gmtime has.
  using namespace std::chrono;
  const sys_seconds now = floor<seconds>(system_clock::now());
  const sys_days day = floor<days>(now);
  const year_month_day date(day);
  // The time of day is now minus midnight, so `hh_mm_ss` splits a span shorter than one day.
  const hh_mm_ss<seconds> time(now - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace JUnit
