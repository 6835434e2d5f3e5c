/*
 * Keeps the runtime's named, typed properties in one mutex-guarded map, seeded by the constructor
 * from a fixed table of defaults. Set checks the name and the value, creates unknown names until
 * the store is full, and refuses to change an existing property's kind. Get checks the name, then
 * looks the property up and checks its kind before copying the value out. GetInt, GetBool and
 * GetFloat wrap Get and fall back to the caller's default on any status other than Ok. KindName
 * gives the text used in error messages.
 */
#include "sim/service/property_store.h"

#include <cmath>

namespace Sim {
namespace {

using Protocol::PropertyKind;

// One seed entry; the constructor copies the literal name into the map's key and moves the value.
struct Default {
  const char* name;
  PropertyValue value;
};

// Every property Certifier, Knobshell and the sample application read or write.
std::vector<Default> Defaults() {
  // Builds a fresh vector on each call, so the constructor can move values out of it.
  return {
      // Read by the runtime itself: which process gets the per-frame events, and the fake IAD.
      {"FrequentTelEventPid", PropertyValue::Int(0)},
      {"FakeIADEnabled", PropertyValue::Bool(false)},
      {"FakeIAD", PropertyValue::Float(0.064f)},
      // The user's profile, which applications may read.
      {"User", PropertyValue::String("")},
      {"Name", PropertyValue::String("Velmor User")},
      {"Gender", PropertyValue::String("Unknown")},
      {"PlayerHeight", PropertyValue::Float(1.778f)},
      {"EyeHeight", PropertyValue::Float(1.675f)},
      {"NeckEyeDistance", PropertyValue::Floats({0.0805f, 0.075f})},
      {"EyeToNoseDist", PropertyValue::Floats({0.0315f, 0.0315f})},
      {"IPD", PropertyValue::Float(0.064f)},
      // Debug HUDs.
      {"PerfHudMode", PropertyValue::Int(0)},
      {"LayerHudMode", PropertyValue::Int(0)},
      {"LayerHudCurrentLayer", PropertyValue::Int(0)},
      {"LayerHudShowAll", PropertyValue::Bool(false)},
      {"DebugHudStereoMode", PropertyValue::Int(0)},
      {"DebugHudStereoGuideInfoEnable", PropertyValue::Bool(true)},
      {"DebugHudStereoGuideSize2f", PropertyValue::Floats({1.0f, 1.0f})},
      {"DebugHudStereoGuidePosition3f", PropertyValue::Floats({0.0f, 0.0f, -1.5f})},
      {"DebugHudStereoGuideYawPitchRoll3f", PropertyValue::Floats({0.0f, 0.0f, 0.0f})},
      {"DebugHudStereoGuideColor4f", PropertyValue::Floats({1.0f, 0.5f, 0.1f, 0.8f})},
      // Service settings.
      {"server:PerfHudModeAll", PropertyValue::Int(0)},
      {"server:DebugHMDType", PropertyValue::Int(0)},
      {"server:PixelsPerDisplayPixelOverride", PropertyValue::Float(0.0f)},
      {"server:CompositorSaveFrameMode", PropertyValue::Int(0)},
      {"server:AdaptiveCompositorKickoff", PropertyValue::Bool(false)},
      {"server:EnableAdaptiveGpuPerfScale", PropertyValue::Bool(true)},
      {"server:RecordingEnabled", PropertyValue::Bool(false)},
      {"server:RecordingFileName", PropertyValue::String("")},
      {"server:ReplayEnabled", PropertyValue::Bool(false)},
      {"server:ReplayInit", PropertyValue::String("")},
      {"server:LayerModifier", PropertyValue::Floats({0.0f, 0.0f, 0.0f, 1.0f, 0.0f})},
  };
}

// Get uses this as well, so an empty or over-long name there is Invalid, not Absent.
bool ValidName(std::string_view name) { return !name.empty() && name.size() <= Protocol::kMaxPropertyName; }

bool ValidValue(const PropertyValue& value) {
  switch (value.kind) {
    case PropertyKind::Int:
      // integer is 64 bits wide, so this check matters: 2147483648 fits in the member but is
      // refused.
      return value.integer >= INT32_MIN && value.integer <= INT32_MAX;
    case PropertyKind::Bool:
      // A raw 2 arriving for a bool is Invalid; the Bool factory only ever produces 0 or 1.
      return value.integer == 0 || value.integer == 1;
    case PropertyKind::Float:
      // Rejects NaN and both infinities.
      return std::isfinite(value.real);
    case PropertyKind::FloatArray:
      if (value.floats.size() > Protocol::kMaxFloatArrayCount) return false;
      for (float f : value.floats) {
        if (!std::isfinite(f)) return false;
      }
      return true;
    case PropertyKind::String:
      // An embedded NUL is refused, as well as text that is too long.
      return value.text.size() <= Protocol::kMaxPropertyText && value.text.find('\0') == std::string::npos;
  }
  // Reached only for a kind value outside the listed enumerators.
  return false;
}

}  // namespace

PropertyStore::PropertyStore() {
  // emplace keeps the first entry if a name appears twice in the table.
  for (Default& d : Defaults()) values_.emplace(d.name, std::move(d.value));
}

PropertyStore::Status PropertyStore::Get(std::string_view name, PropertyKind kind, PropertyValue& out) const {
  // The name is checked before locking, so an invalid name never waits for the mutex.
  if (!ValidName(name)) return Status::Invalid;
  std::lock_guard<std::mutex> lock(lock_);
  auto it = values_.find(name);
  if (it == values_.end()) return Status::Absent;
  // The stored value is never converted; asking for the wrong kind fails.
  if (it->second.kind != kind) return Status::WrongKind;
  out = it->second;
  return Status::Ok;
}

PropertyStore::Status PropertyStore::Set(std::string_view name, const PropertyValue& value) {
  if (!ValidName(name) || !ValidValue(value)) return Status::Invalid;
  std::lock_guard<std::mutex> lock(lock_);
  auto it = values_.find(name);
  if (it == values_.end()) {
    // Capacity is checked only for new names, so overwriting an existing property still works when
    // the store is full.
    if (values_.size() >= kMaxProperties) return Status::Full;
    // The key has to be a std::string; the find above works with a string_view because the map
    // uses std::less<>.
    values_.emplace(std::string(name), value);
    return Status::Ok;
  }
  // For example, Set("IPD", PropertyValue::Int(1)) is WrongKind, because IPD was created as a
  // Float.
  if (it->second.kind != value.kind) return Status::WrongKind;
  it->second = value;
  return Status::Ok;
}

int64_t PropertyStore::GetInt(std::string_view name, int64_t defaultValue) const {
  PropertyValue value;
  // Absent, WrongKind and Invalid all give the default here.
  return Get(name, PropertyKind::Int, value) == Status::Ok ? value.integer : defaultValue;
}

bool PropertyStore::GetBool(std::string_view name, bool defaultValue) const {
  PropertyValue value;
  return Get(name, PropertyKind::Bool, value) == Status::Ok ? value.integer != 0 : defaultValue;
}

float PropertyStore::GetFloat(std::string_view name, float defaultValue) const {
  PropertyValue value;
  return Get(name, PropertyKind::Float, value) == Status::Ok ? value.real : defaultValue;
}

const char* PropertyStore::KindName(PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Int: return "int";
    case PropertyKind::Bool: return "bool";
    case PropertyKind::Float: return "float";
    case PropertyKind::FloatArray: return "float array";
    case PropertyKind::String: return "string";
  }
  return "unknown";
}

}  // namespace Sim
