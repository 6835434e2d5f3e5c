/*
 * Writes XML into a string as the calls come, keeping a stack of the names of open elements. A
 * start tag stays open for attributes until the next Declaration, Open, Text or Close ends it.
 * `textDepth_` marks the element that holds text, and while it is open no line breaks or
 * indentation are written.
 */
#include "junit/xml_printer.h"

namespace JUnit {

void XmlPrinter::NewLine() {
  // Adds no line break before the very first output, and none inside an element that holds text.
  if (anythingWritten_ && textDepth_ < 0) {
    out_ += '\n';
    out_.append(4 * open_.size(), ' ');
  }
  anythingWritten_ = true;
}

void XmlPrinter::EndStartTag() {
  if (!startTagOpen_) return;
  startTagOpen_ = false;
  out_ += '>';
}

void XmlPrinter::Declaration() {
  EndStartTag();
  NewLine();
  out_ += "<?xml version=\"1.0\"?>";
}

void XmlPrinter::Open(std::string_view element) {
  EndStartTag();
  NewLine();
  out_ += '<';
  out_ += element;
  open_.emplace_back(element);
  startTagOpen_ = true;
}

void XmlPrinter::Attribute(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  Escaped(value, true);
  out_ += '"';
}

void XmlPrinter::Text(std::string_view text) {
  textDepth_ = static_cast<int>(open_.size()) - 1;
  EndStartTag();
  Escaped(text, false);
}

void XmlPrinter::Close() {
  const std::string element = std::move(open_.back());
  open_.pop_back();
  // A start tag that is still open means the element got no children and no text, so it closes
  // itself.
  if (startTagOpen_) {
    out_ += "/>";
  } else {
    if (textDepth_ < 0) {
      out_ += '\n';
      out_.append(4 * open_.size(), ' ');
    }
    out_ += "</" + element + '>';
  }
  // Closing the element that held text brings back the indented layout for the elements after it.
  if (textDepth_ == static_cast<int>(open_.size())) textDepth_ = -1;
  // Only the root's close empties the stack, so the document ends with one line feed.
  if (open_.empty()) out_ += '\n';
  startTagOpen_ = false;
}

void XmlPrinter::Escaped(std::string_view text, bool attribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      case '"': out_ += attribute ? "&quot;" : "\""; break;
      case '\'': out_ += attribute ? "&apos;" : "'"; break;
      default: out_ += c; break;
    }
  }
}

}  // namespace JUnit
