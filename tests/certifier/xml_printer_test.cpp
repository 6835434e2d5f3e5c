// The JUnit reports' XML printer, held against tinyxml2's printer, which wrote the reports before:
// the same calls give the same bytes.

#include "junit/xml_printer.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/safe_text.h"

namespace {

// One call sequence, given to both printers.
struct Calls {
  std::function<void(JUnit::XmlPrinter&)> ours;
  std::function<void(tinyxml2::XMLPrinter&)> oracle;
};

Calls Declaration() {
  return {[](JUnit::XmlPrinter& p) { p.Declaration(); }, [](tinyxml2::XMLPrinter& p) { p.PushHeader(false, true); }};
}
Calls Open(const std::string& element) {
  return {[element](JUnit::XmlPrinter& p) { p.Open(element); },
          [element](tinyxml2::XMLPrinter& p) { p.OpenElement(element.c_str()); }};
}
Calls Attribute(const std::string& name, const std::string& value) {
  return {[name, value](JUnit::XmlPrinter& p) { p.Attribute(name, value); },
          [name, value](tinyxml2::XMLPrinter& p) { p.PushAttribute(name.c_str(), value.c_str()); }};
}
Calls Text(const std::string& text) {
  return {[text](JUnit::XmlPrinter& p) { p.Text(text); },
          [text](tinyxml2::XMLPrinter& p) { p.PushText(text.c_str()); }};
}
Calls Close() {
  return {[](JUnit::XmlPrinter& p) { p.Close(); }, [](tinyxml2::XMLPrinter& p) { p.CloseElement(); }};
}

void ExpectSameBytes(const std::vector<Calls>& calls, const std::string& label) {
  JUnit::XmlPrinter ours;
  tinyxml2::XMLPrinter oracle;
  for (const Calls& call : calls) {
    call.ours(ours);
    call.oracle(oracle);
  }
  EXPECT_EQ(ours.Document(), std::string(oracle.CStr())) << label;
}

// Texts as the report gives them to the printer: through XmlSafeText, which leaves tab, line feed
// and carriage return and escapes the characters XML does not allow.
const std::vector<std::string>& OddTexts() {
  static const std::vector<std::string> texts = {
      "", "plain", "<&>\"'", "a < b && c > d", "&amp; already", "]]>", "\t\n\r", "two\nlines\r\n",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", Platform::XmlSafeText(std::string("\0\x01\x1b\x7f", 4)),
      Platform::XmlSafeText("\xff\xfe bad utf-8 \xc3"), Platform::XmlSafeText("\xef\xbf\xbe\xef\xbf\xbf"),
      "    leading and trailing    ", "<?xml?>", "<!-- -->",
  };
  return texts;
}

TEST(XmlPrinter, ReportShapedDocumentsAreWrittenAsTinyxml2WroteThem) {
  for (const std::string& text : OddTexts()) {
    ExpectSameBytes({Declaration(), Open("testsuite"), Attribute("name", text), Attribute("tests", "2"),
                     Open("properties"), Open("property"), Attribute("name", text), Attribute("value", text), Close(),
                     Close(), Open("testcase"), Attribute("classname", text), Open("failure"),
                     Attribute("message", text), Text(text), Close(), Open("system-out"), Text(text), Close(),
                     Close(), Open("testcase"), Attribute("name", "passed"), Close(), Open("system-err"), Text(text),
                     Close(), Close()},
                    ::testing::PrintToString(text));
  }
}

// The layout's corners: empty elements at each depth, text before and after children, a document
// without a declaration, an empty properties list, and text at the root.
TEST(XmlPrinter, LayoutCornersAreWrittenAsTinyxml2WroteThem) {
  const std::vector<std::pair<std::string, std::vector<Calls>>> cases = {
      {"empty root", {Open("r"), Close()}},
      {"declaration only root", {Declaration(), Open("r"), Close()}},
      {"empty properties", {Declaration(), Open("r"), Open("properties"), Close(), Close()}},
      {"deep empties", {Open("a"), Open("b"), Open("c"), Close(), Open("d"), Close(), Close(), Open("e"), Close(), Close()}},
      {"text at root", {Declaration(), Open("r"), Attribute("k", "v"), Text("t"), Close()}},
      {"empty text", {Open("r"), Open("x"), Text(""), Close(), Close()}},
      {"text then child", {Open("r"), Open("x"), Text("t"), Open("y"), Close(), Close(), Open("z"), Close(), Close()}},
      {"child then text", {Open("r"), Open("x"), Open("y"), Close(), Text("t"), Close(), Close()}},
      {"two texts", {Open("r"), Text("a"), Text("b"), Close()}},
  };
  for (const auto& [label, calls] : cases) ExpectSameBytes(calls, label);
}

}  // namespace
