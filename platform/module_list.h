#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/native_handle.h"

namespace Platform {

struct ModuleList {
  std::vector<std::string> paths;  // distinct, in order of first mapping
  int systemError = 0;             // errno when the list could not be read, else 0
  bool Ok() const { return systemError == 0; }
};

// The modules of a process. Windows: the module list of the process (through `pidFd`, a handle
// to it, when given), systemError a Win32 code. Linux: the distinct paths of the files mapped into
// it, read from
// /proc/<pid>/maps in address order. A process that is gone fails with ENOENT (or ESRCH).
// When `pidFd` (a pidfd of the same process) is given, a process that ended while its maps were
// read fails with ESRCH, so a reused process id never yields another program's modules.
ModuleList ListProcessModules(ProcessId pid, NativeHandle pidFd = kNoHandle);

// Linux side only: the module paths in the text of a maps file. Only entries that name a file by an absolute path
// count: anonymous memory, "[heap]", "[stack]", "[vdso]" and the like, and the kernel's names for
// anonymous shared memory ("/dev/zero (deleted)", "/SYSV…", "/memfd:…") are left out. The kernel's
// " (deleted)" mark of an unlinked file is removed. Malformed lines are skipped. Paths may hold
// spaces; a line feed in a path appears as the kernel writes it ("\012").
std::vector<std::string> ParseModuleMaps(std::string_view mapsText);

}  // namespace Platform
