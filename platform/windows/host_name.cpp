/*
 * Gives the machine's DNS host name as narrow text; a failed call or an empty name gives
 * "localhost" instead.
 */
#include "platform/host_name.h"

#include "platform/windows/win32.h"

namespace Platform {

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 64] = {};
  DWORD size = sizeof name / sizeof name[0];
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size) || size == 0) return "localhost";
  return Win32::Narrow(std::wstring_view(name, size));
}

}  // namespace Platform
