/*
 * Fills a fixed-size object of scalar members and writes it out, keeping the members sorted by
 * key. Add inserts each member at its place in key order, so the output is in ascending byte order
 * whatever order the builders call in. Write then emits one member per line with tab indentation.
 */
#include "telemetry/capture/capture_object.h"

#include <cstdlib>

#include "platform/json_text.h"

namespace VLM::Telemetry {

void CaptureObject::Figure(const char* key, std::optional<double> value) {
  if (value) {
    Real(key, *value);
  } else {
    Add(key, Kind::Null);
  }
}

CaptureObject::Member& CaptureObject::Add(const char* key, Kind kind) {
  // Stops the process rather than write past the fixed array.
  if (count_ == kCapacity) {
    std::abort();  // a builder names more members than any object of the capture has
  }
  const std::string_view name(key);
  size_t at = count_;
  // An insertion step: adding "Name" to ["FrameIndex", "Time"] shifts "Time" up to slot 2 and puts
  // "Name" in slot 1. Because the comparison is strict, an equal key lands after the existing one.
  for (; at > 0 && name < members_[at - 1].key; --at) {
    members_[at] = members_[at - 1];
  }
  ++count_;
  members_[at] = Member{name, kind};
  return members_[at];
}

void CaptureObject::Write(int depth, std::string& out) const {
  if (count_ == 0) {
    out += "{}";
    return;
  }
  const std::string_view tabs("\t\t\t\t\t\t\t\t");
  const std::string_view inner = tabs.substr(0, static_cast<size_t>(depth) + 1);
  out += '{';
  for (size_t i = 0; i < count_; ++i) {
    const Member& member = members_[i];
    out += i == 0 ? "\n" : ",\n";
    out += inner;
    out += '"';
    out += member.key;
    out += "\" : ";
    switch (member.kind) {
      case Kind::Null:
        out += "null";
        break;
      case Kind::Real:
        Platform::AppendJsonReal(out, member.real);
        break;
      case Kind::Unsigned:
        Platform::AppendJsonInteger(out, member.whole);
        break;
      case Kind::Signed:
        // Signed values are stored in two's complement, and the cast back means -1 is written as
        // -1, not as a huge unsigned number.
        Platform::AppendJsonInteger(out, static_cast<int64_t>(member.whole));
        break;
      case Kind::Bool:
        out += member.whole != 0 ? "true" : "false";
        break;
      case Kind::Text:
        out += '"';
        out += member.text;
        out += '"';
        break;
    }
  }
  out += '\n';
  out += tabs.substr(0, static_cast<size_t>(depth));
  out += '}';
}

std::string CaptureObject::ToText() const {
  std::string text;
  Write(0, text);
  return text;
}

}  // namespace VLM::Telemetry
