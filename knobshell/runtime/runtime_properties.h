#pragma once

#include <cstdint>

namespace Knobshell {

// The runtime as Knobshell uses it: its global debug properties (every call passes no session)
// and the debug session itself. Booleans travel as the runtime's one-byte value, unchanged,
// because callers differ in what they count as true: a setter has succeeded, and some reads are
// true, only when the byte is exactly 1 (see IsExactlyOne).
class RuntimeProperties {
 public:
  virtual ~RuntimeProperties() = default;

  virtual int32_t GetInt(const char* name, int32_t defaultValue) = 0;
  virtual char SetInt(const char* name, int32_t value) = 0;
  virtual char GetBool(const char* name, char defaultValue) = 0;
  virtual char SetBool(const char* name, char value) = 0;
  virtual float GetFloat(const char* name, float defaultValue) = 0;
  virtual char SetFloat(const char* name, float value) = 0;
  // Writes at most `capacity` values into `values`.
  virtual uint32_t GetFloatArray(const char* name, float* values, uint32_t capacity) = 0;
  virtual char SetFloatArray(const char* name, const float* values, uint32_t count) = 0;
  virtual char SetString(const char* name, const char* value) = 0;

  // Initialises the runtime for a tool that shows nothing in the headset and binds the internal
  // entry points. 0, or the negative runtime result of the step that failed. Called before every
  // prompt, so it must tolerate a runtime that is already initialised.
  virtual int32_t StartDebugSession() = 0;
  // Shuts the runtime down and unloads its library.
  virtual void Shutdown() = 0;
};

inline bool IsExactlyOne(char value) { return value == 1; }

}  // namespace Knobshell
