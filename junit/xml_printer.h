#pragma once

// An XML document written as it is built, element by element, in the layout the JUnit reports have
// always had (tinyxml2's printer's, which wrote them before; the Windows build has no tinyxml2):
// a child element on a line of its own indented four spaces a level, text right after its start
// tag and its end tag right after the text, an element with neither as "<name/>", a line feed
// after the root's end tag. Markup characters are escaped (in attribute values also both quotes);
// the texts must already be valid XML character data (Platform::XmlSafeText).

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace JUnit {

class XmlPrinter {
 public:
  // The declaration, <?xml version="1.0"?>, before the root element.
  void Declaration();
  void Open(std::string_view element);
  void Attribute(std::string_view name, std::string_view value);  // right after Open
  void Text(std::string_view text);
  void Close();

  const std::string& Document() const { return out_; }

 private:
  void NewLine();
  void EndStartTag();
  void Escaped(std::string_view text, bool attribute);

  std::string out_;
  std::vector<std::string> open_;  // the elements not closed yet, innermost last
  bool startTagOpen_ = false;      // the last start tag still takes attributes
  bool anythingWritten_ = false;
  // The depth of the element whose text was written, while it is open: it closes on its text's line.
  int textDepth_ = -1;
};

}  // namespace JUnit
