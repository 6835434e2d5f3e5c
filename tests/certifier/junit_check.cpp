/*
 * Checks a written JUnit report in two independent ways. SchemaErrors runs xmllint against the
 * JUnit schema in a child process, and ReadSuite parses the same file with tinyxml2 into the Suite
 * and TestCase structs. CountsOf turns the suite's count attributes into numbers, Names lists the
 * cases in file order, and PrintTo lets gtest print Counts in failure messages. Missing attributes
 * and missing text read as empty strings, so tests compare them against "".
 */
#include "tests/certifier/junit_check.h"

#include <tinyxml2.h>

#include <charconv>
#include <ostream>

#include "tests/support/child_process.h"

namespace JUnitCheck {
namespace {

std::string Attribute(const tinyxml2::XMLElement* element, const char* name) {
  const char* value = element->Attribute(name);
  // A missing attribute and an empty one both read as "".
  return value != nullptr ? value : "";
}

std::string ChildText(const tinyxml2::XMLElement* parent, const char* name) {
  const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
  // A missing child element and one without text both read as "".
  if (child == nullptr || child->GetText() == nullptr) return "";
  return child->GetText();
}

// The attribute `name` of the suite as a count; -1 when it is missing or not one.
int CountAttribute(const Suite& suite, const std::string& name) {
  const auto found = suite.attributes.find(name);
  if (found == suite.attributes.end()) return -1;
  const std::string& text = found->second;
  int count = -1;
  // from_chars must consume the whole text, must not overflow int, and must yield a non-negative
  // value. For example, "3 " stops at the space, "99999999999" is out of range, and "-1" parses
  // but is negative, so each gives -1.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 0 ? count : -1;
}

// The <properties> of a testsuite or testcase, by name.
void ReadProperties(const tinyxml2::XMLElement* parent, std::map<std::string, std::string>& read) {
  const tinyxml2::XMLElement* properties = parent->FirstChildElement("properties");
  if (properties == nullptr) return;
  for (const tinyxml2::XMLElement* p = properties->FirstChildElement("property"); p != nullptr;
       p = p->NextSiblingElement("property")) {
    // A repeated property name keeps the value of the last one read.
    read[Attribute(p, "name")] = Attribute(p, "value");
  }
}

}  // namespace

std::string SchemaErrors(const std::string& path) {
  TestSupport::ProcessOptions options;
  // xmllint gets up to 30 s to finish.
  options.timeoutMs = 30000;
  const TestSupport::ProcessResult result =
      TestSupport::RunProcess(XMLLINT_PATH, {"--noout", "--schema", JUNIT_SCHEMA_PATH, path}, options);
  // Exit status 0 means the file validated. Otherwise the result carries the status and whatever
  // xmllint wrote to stderr.
  if (result.exitStatus == 0) return "";
  return "xmllint exit status " + std::to_string(result.exitStatus) + ":\n" + result.err;
}

std::optional<Suite> ReadSuite(const std::string& path) {
  tinyxml2::XMLDocument document;
  if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) return std::nullopt;
  const tinyxml2::XMLElement* root = document.RootElement();
  // Only a bare testsuite root is read. A file whose root is any other element gives nothing.
  if (root == nullptr || std::string(root->Name()) != "testsuite") return std::nullopt;
  Suite suite;
  for (const tinyxml2::XMLAttribute* a = root->FirstAttribute(); a != nullptr; a = a->Next()) {
    suite.attributes[a->Name()] = a->Value();
  }
  ReadProperties(root, suite.properties);
  for (const tinyxml2::XMLElement* c = root->FirstChildElement("testcase"); c != nullptr;
       c = c->NextSiblingElement("testcase")) {
    TestCase testCase;
    testCase.name = Attribute(c, "name");
    testCase.classname = Attribute(c, "classname");
    // A time attribute that is missing or not a number reads as -1.
    testCase.time = c->DoubleAttribute("time", -1.0);
    ReadProperties(c, testCase.properties);
    testCase.outcome = "passed";
    // The outcome elements are checked in this order. If a case holds more than one, the last one
    // found sets outcome, message and body, and a case with none stays "passed".
    for (const char* outcome : {"failure", "error", "skipped"}) {
      const tinyxml2::XMLElement* element = c->FirstChildElement(outcome);
      if (element == nullptr) continue;
      testCase.outcome = outcome;
      testCase.message = Attribute(element, "message");
      testCase.body = element->GetText() != nullptr ? element->GetText() : "";
    }
    testCase.out = ChildText(c, "system-out");
    testCase.err = ChildText(c, "system-err");
    suite.cases.push_back(std::move(testCase));
  }
  suite.out = ChildText(root, "system-out");
  suite.err = ChildText(root, "system-err");
  return suite;
}

// gtest finds this PrintTo through argument-dependent lookup and uses it to show Counts in failed
// EXPECT_EQ messages.
void PrintTo(const Counts& counts, std::ostream* out) {
  *out << "tests=" << counts.tests << " failures=" << counts.failures << " errors=" << counts.errors
       << " skipped=" << counts.skipped;
}

Counts CountsOf(const Suite& suite) {
  return {CountAttribute(suite, "tests"), CountAttribute(suite, "failures"), CountAttribute(suite, "errors"),
          CountAttribute(suite, "skipped")};
}

std::vector<std::string> Names(const Suite& suite) {
  std::vector<std::string> names;
  for (const TestCase& testCase : suite.cases) names.push_back(testCase.name);
  return names;
}

}  // namespace JUnitCheck
