#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// On Windows this is the system's registry (RegGetValueW), systemError a Win32 code. On Linux the
// machine-wide registry is a folder tree: the string value `Name` of the key `A\B\` is the
// content of the file `ROOT/HKEY_LOCAL_MACHINE/A/B/Name`, ROOT from VLM_REGISTRY_ROOT (when set and
// not empty) or /etc/velmor/registry.
enum class RegistryStatus {
  Ok,
  Absent,       // no such key or value (the file, or a folder on its path, does not exist)
  TooLong,      // the value and its terminator do not fit the caller's capacity
  NotAString,   // the file holds a NUL byte, so it cannot be a string value
  InvalidName,  // the key or value name cannot name a file inside the root ("..", "/", empty value)
  Unreadable,   // the file exists but cannot be read; systemError tells why
};

struct RegistryValue {
  RegistryStatus status = RegistryStatus::Absent;
  std::string value;    // set only with Ok
  int systemError = 0;  // errno for Unreadable, else 0
  bool Ok() const { return status == RegistryStatus::Ok; }
};

// Reads a string value of HKEY_LOCAL_MACHINE. `key` uses "\" between its parts; leading and trailing
// backslashes are ignored, as the system's own lookups ignore them. One trailing line feed of the
// file is dropped (files written with echo end in one), nothing else. `capacity` is the caller's
// buffer size in bytes, terminator included: a value of capacity bytes or more is TooLong.
//   ReadMachineString("Software\\Velmor\\", "Base", 260) -> {Ok, "/opt/velmor/"}
RegistryValue ReadMachineString(std::string_view key, std::string_view valueName, std::size_t capacity);

// The registry's root folder as the environment sets it now (Windows: "HKEY_LOCAL_MACHINE").
std::string RegistryRoot();

}  // namespace Platform
