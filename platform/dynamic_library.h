#pragma once

#include <optional>
#include <string>

#include "platform/native_handle.h"

namespace Platform {

// A loaded shared library (dlopen handle); null when none.
using LibraryHandle = void*;

// Loads a shared library by path, binding every symbol now and keeping its symbols local to it.
LibraryHandle LoadLibraryFile(const std::string& path);

// Loads the shared library open on `fd` (Linux: through /proc/self/fd/<fd>; Windows: by the final
// path of the handle, whose holder shares neither writing nor deletion), so that the bytes mapped are
// those of the file that was opened, even when the path has been replaced meanwhile; never a
// library loaded earlier under the same descriptor number.
LibraryHandle LoadLibraryFromDescriptor(NativeHandle fd);

// The address of an exported symbol, or null.
void* FindSymbol(LibraryHandle library, const char* name);

void FreeLibrary(LibraryHandle library);

// Absolute path of the file of the module (program or shared library) that contains `address`, or
// an empty string.
std::string ModulePathOf(const void* address);

// The absolute form of `path` (symbolic links resolved when the file exists; a path to a file that
// does not exist is made absolute against the working directory and normalised lexically).
std::optional<std::string> FullPathName(const std::string& path);

// Looks a bare library file name up the way the loader's default search works. Windows: the
// folder `programFolder`, then the system's search path (SearchPathW). Linux: the folder
// `programFolder` first, then the folders of LD_LIBRARY_PATH, then /usr/local/lib,
// /usr/lib/x86_64-linux-gnu, /usr/lib and /lib. Returns the first existing regular file.
std::optional<std::string> SearchLibraryPath(const std::string& fileName, const std::string& programFolder);

}  // namespace Platform
