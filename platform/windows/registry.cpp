#include "platform/registry.h"

#include <vector>

#include "platform/windows/win32.h"

namespace Platform {
namespace {

// Registry string values are small; a larger one is reported TooLong rather than read whole.
constexpr std::size_t kMaxValueBytes = 1 << 20;

RegistryValue WithStatus(RegistryStatus status, int systemError = 0) {
  RegistryValue result;
  result.status = status;
  result.systemError = systemError;
  return result;
}

// The one place where a Win32 error becomes a registry status.
RegistryValue Failure(LONG error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:  // the value or a key on its path does not exist
    case ERROR_PATH_NOT_FOUND:
      return WithStatus(RegistryStatus::Absent);
    case ERROR_UNSUPPORTED_TYPE:  // a number or binary data, not a string
      return WithStatus(RegistryStatus::NotAString);
    case ERROR_MORE_DATA:
      return WithStatus(RegistryStatus::TooLong);
    case ERROR_INVALID_PARAMETER:
      return WithStatus(RegistryStatus::InvalidName);
    default:
      return WithStatus(RegistryStatus::Unreadable, static_cast<int>(error));
  }
}

// "\A\B\" -> "A\B", as the Linux side reads it; an empty part ("A\\B") names no key.
bool TrimKey(std::string_view& key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key.find("\\\\") == std::string_view::npos && key.find('\0') == std::string_view::npos;
}

}  // namespace

std::string RegistryRoot() { return "HKEY_LOCAL_MACHINE"; }

RegistryValue ReadMachineString(std::string_view key, std::string_view valueName, std::size_t capacity) {
  // An empty value name would read the key's default value, which no caller means.
  if (!TrimKey(key) || valueName.empty() || valueName.find('\0') != std::string_view::npos) {
    return WithStatus(RegistryStatus::InvalidName);
  }
  const std::wstring wideKey = Win32::Widen(key);
  const std::wstring wideName = Win32::Widen(valueName);
  // A REG_EXPAND_SZ value comes back expanded, as REG_SZ (asking for both types at once is refused).
  constexpr DWORD kStringTypes = RRF_RT_REG_SZ;
  DWORD bytes = 0;
  LONG status = RegGetValueW(HKEY_LOCAL_MACHINE, wideKey.c_str(), wideName.c_str(), kStringTypes, nullptr, nullptr,
                             &bytes);
  if (status != ERROR_SUCCESS) return Failure(status);
  if (bytes > kMaxValueBytes * 2) return WithStatus(RegistryStatus::TooLong);
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  status = RegGetValueW(HKEY_LOCAL_MACHINE, wideKey.c_str(), wideName.c_str(), kStringTypes, nullptr, buffer.data(),
                        &size);
  if (status != ERROR_SUCCESS) return Failure(status);  // it grew meanwhile: ERROR_MORE_DATA
  // The size counts the terminator RegGetValueW guarantees; a NUL before it ends no string value.
  std::size_t length = size / sizeof(wchar_t);
  if (length > 0 && buffer[length - 1] == L'\0') --length;
  const std::wstring_view wide(buffer.data(), length);
  if (wide.find(L'\0') != std::wstring_view::npos) return WithStatus(RegistryStatus::NotAString);
  std::string value = Win32::Narrow(wide);
  const std::size_t limit = capacity < kMaxValueBytes ? capacity : kMaxValueBytes;
  if (value.size() + 1 > limit) return WithStatus(RegistryStatus::TooLong);
  RegistryValue result;
  result.status = RegistryStatus::Ok;
  result.value = std::move(value);
  return result;
}

}  // namespace Platform
