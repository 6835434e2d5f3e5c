#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VLM::Telemetry {

// An object of the capture file whose members are all scalars (an event's object, the "Stats"
// object), and its text: byte for byte what JsonCpp's stream writer with its default settings
// writes for such a value, which defines the file (members in ascending byte order of their keys,
// one to a line as `"key" : value`, tab indentation, reals with 17 significant digits).
//
// Keys and text values are string literals: the object keeps pointers to them, and writes them as
// they are (the capture's names hold nothing to escape).
class CaptureObject {
 public:
  enum class Kind : uint8_t { Null, Real, Unsigned, Signed, Bool, Text };
  struct Member {
    std::string_view key;
    Kind kind = Kind::Null;
    double real = 0;
    uint64_t whole = 0;  // Unsigned, Signed (two's complement) and Bool
    const char* text = nullptr;
  };

  void Real(const char* key, double value) { Add(key, Kind::Real).real = value; }
  // A real, or null for a figure without a sample.
  void Figure(const char* key, std::optional<double> value);
  void Unsigned(const char* key, uint64_t value) { Add(key, Kind::Unsigned).whole = value; }
  void Signed(const char* key, int32_t value) {
    Add(key, Kind::Signed).whole = static_cast<uint64_t>(int64_t{value});
  }
  void Bool(const char* key, bool value) { Add(key, Kind::Bool).whole = value ? 1 : 0; }
  void Text(const char* key, const char* value) { Add(key, Kind::Text).text = value; }

  // The members in ascending key order.
  const Member* begin() const { return members_.data(); }
  const Member* end() const { return members_.data() + count_; }
  size_t Size() const { return count_; }

  // Appends the object as nested `depth` levels deep: "{", the members on lines of `depth` + 1
  // tabs, the closing brace after `depth` tabs; "{}" when it has no members.
  void Write(int depth, std::string& out) const;
  // The object as written on its own, e.g. the statistics shown to the user.
  std::string ToText() const;

 private:
  // The most members an object of the capture has: the statistics with the events lost.
  static constexpr size_t kCapacity = 18;

  // Adds a member at its place in key order.
  Member& Add(const char* key, Kind kind);

  std::array<Member, kCapacity> members_;
  size_t count_ = 0;
};

}  // namespace VLM::Telemetry
