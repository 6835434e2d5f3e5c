#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "ipc/message_buffer.h"

namespace IPC {

// The values calls carry: bool, integers (always as 64-bit; a decoded value is cut back to the
// target type) and strings. Used by the call proxies and deserializers.
inline bool EncodeValue(MessageBuffer& buffer, bool value) { return buffer.WriteBool(value); }
template <std::integral T>
  requires(!std::same_as<T, bool>)
bool EncodeValue(MessageBuffer& buffer, T value) {
  return buffer.WriteInt64(static_cast<int64_t>(value));
}
inline bool EncodeValue(MessageBuffer& buffer, std::string_view value) { return buffer.WriteString(value); }
inline bool EncodeValue(MessageBuffer& buffer, const std::string& value) { return buffer.WriteString(value); }
inline bool EncodeValue(MessageBuffer& buffer, const char* value) { return buffer.WriteString(value); }

inline bool DecodeValue(MessageBuffer& buffer, bool& value) { return buffer.ReadBool(value); }
template <std::integral T>
  requires(!std::same_as<T, bool>)
bool DecodeValue(MessageBuffer& buffer, T& value) {
  int64_t wide = 0;
  if (!buffer.ReadInt64(wide)) return false;
  value = static_cast<T>(wide);
  return true;
}
inline bool DecodeValue(MessageBuffer& buffer, std::string& value) { return buffer.ReadString(value); }
// A function that takes std::string_view sees the bytes in the message itself, without a copy;
// the view is valid only while the function runs.
inline bool DecodeValue(MessageBuffer& buffer, std::string_view& value) { return buffer.ReadStringView(value); }

template <typename... T>
bool EncodeValues(MessageBuffer& buffer, const T&... values) {
  return (EncodeValue(buffer, values) && ...);
}

template <typename... T>
bool DecodeTuple(MessageBuffer& buffer, std::tuple<T...>& values) {
  return std::apply([&buffer](auto&... v) { return (DecodeValue(buffer, v) && ...); }, values);
}

}  // namespace IPC
