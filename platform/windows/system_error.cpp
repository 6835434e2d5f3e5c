#include "platform/system_error.h"

#include "platform/windows/win32.h"

namespace Platform {

unsigned LastSystemError() { return static_cast<unsigned>(GetLastError()); }

std::string SystemErrorText(unsigned code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (length > 0 && text != nullptr) result = Win32::Narrow(std::wstring_view(text, length));
  if (text != nullptr) LocalFree(text);
  // The message table's texts end in "\r\n"; one that does not (or no text at all) gets it, so
  // composed messages have the same shape on every system.
  if (!result.ends_with("\r\n")) result += "\r\n";
  return result;
}

}  // namespace Platform
