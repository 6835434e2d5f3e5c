#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/protocol/runtime_calls.h"

namespace Sim {

// One property value. `integer` holds ints and bools, `real` floats, `floats` float arrays and
// `text` strings; the other members stay empty.
struct PropertyValue {
  Protocol::PropertyKind kind = Protocol::PropertyKind::Int;
  int64_t integer = 0;
  float real = 0;
  std::vector<float> floats;
  std::string text;

  static PropertyValue Int(int64_t v) { return {Protocol::PropertyKind::Int, v, 0, {}, {}}; }
  static PropertyValue Bool(bool v) { return {Protocol::PropertyKind::Bool, v ? 1 : 0, 0, {}, {}}; }
  static PropertyValue Float(float v) { return {Protocol::PropertyKind::Float, 0, v, {}, {}}; }
  static PropertyValue Floats(std::vector<float> v) { return {Protocol::PropertyKind::FloatArray, 0, 0, std::move(v), {}}; }
  static PropertyValue String(std::string v) { return {Protocol::PropertyKind::String, 0, 0, {}, std::move(v)}; }
};

// The runtime's typed properties, behind vlm_Get*/vlm_Set*: every property the tools and the
// sample application use exists from the start with its default. A property keeps the kind it was
// created with; setting an unknown name creates it. Thread-safe.
//
//   store.Set("FakeIAD", PropertyValue::Float(0.07f));   store.GetFloat("FakeIAD", 0.064f) == 0.07f
class PropertyStore {
 public:
  enum class Status {
    Ok,
    Absent,      // Get: no such property (the caller's default applies)
    WrongKind,   // the property exists with another kind
    Invalid,     // empty or over-long name, over-long value, a float that is not finite
    Full,        // Set: the store holds kMaxProperties and the name is new
  };
  static constexpr size_t kMaxProperties = 1024;

  PropertyStore();

  Status Get(std::string_view name, Protocol::PropertyKind kind, PropertyValue& out) const;
  Status Set(std::string_view name, const PropertyValue& value);

  // Conveniences for the runtime's own reads: the default when absent or of another kind.
  int64_t GetInt(std::string_view name, int64_t defaultValue) const;
  bool GetBool(std::string_view name, bool defaultValue) const;
  float GetFloat(std::string_view name, float defaultValue) const;

  // A text for error messages: "int", "bool", "float", "float array", "string".
  static const char* KindName(Protocol::PropertyKind kind);

 private:
  mutable std::mutex lock_;
  std::map<std::string, PropertyValue, std::less<>> values_;  // guarded by lock_
};

}  // namespace Sim
