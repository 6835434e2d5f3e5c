#pragma once

// What Certifier reads of a home-framework message: its "messageType", "payloadType" and the
// payload members a lookup takes. Read as Certifier has always read them (JsonCpp's reader with its
// default, lenient features): comments and trailing commas are allowed, text after the message is
// ignored, a UTF-8 byte order mark is skipped, raw control characters may stand in strings, numbers
// may be written as 05, 5. or +5, a member named twice keeps its last value, a real that is a whole
// number counts as one, and a message nested deeper than kMaxHubMessageDepth is malformed (the
// peer must not exhaust our stack or time).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace TrcValidator {

struct HubMessage {
  std::optional<std::string> messageType;  // each only when the message has a string there
  std::optional<std::string> payloadType;
  bool payloadIsObject = false;
  std::optional<std::string> location;  // the payload's string "location"
  // The payload's "pid" when it is a whole number in 32-bit signed range (what JsonCpp's isInt()
  // says), whatever its sign.
  std::optional<int32_t> pid;
};

inline constexpr size_t kMaxHubMessageDepth = 100;

// False for text that is not a message.
bool ReadHubMessage(std::string_view text, HubMessage& message);

}  // namespace TrcValidator
