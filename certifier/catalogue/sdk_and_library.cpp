// How the application was built and what it loaded: the SDK version it asks for, and where its
// runtime libraries come from.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "certifier/catalogue/catalogue_tests.h"
#include "certifier/output.h"
#include "certifier/validator.h"
#include "platform/module_list.h"
#include "platform/registry.h"

namespace TrcValidator {
namespace {

// Versions compare as plain integers, so any value below 10101 fails.
constexpr int32_t kMinimumSdkVersion = 10101;  // 1.1
// Bounds the registry read and the runtime folder, which must stay below it (at most 259
// characters), and caps a file stem's length.
constexpr size_t kPathCapacity = 260;  // characters, terminator included
// Modules past this count are dropped and never checked.
constexpr size_t kMostModules = 1024;
// Counts the dot, so at most seven characters follow it.
constexpr size_t kExtensionCapacity = 8;
constexpr const char* kBaseKey = "Software\\Wow6432Node\\Velmor VR, LLC\\Velmor\\";
constexpr const char* kRuntimeFolder = "Support/velmor-runtime/";
// Matched exactly against the lower-cased stem of each loaded module.
constexpr const char* kRuntimeLibraries[] = {"libvlmrt32_1",       "libvlmrt64_1",  "libvlmplatform32_1",
                                             "libvlmplatform64_1", "libvlmp2p32_1", "libvlmp2p64_1",
                                             "libvlmavatar32_1",   "libvlmavatar64_1"};

std::string Lower(std::string text) {
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "/a/b/libname.so" -> ("libname", ".so"); the extension is the last dot's part of the file name.
void SplitFileName(const std::string& path, std::string& stem, std::string& extension) {
  const size_t slash = path.find_last_of('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  stem = dot == std::string::npos ? file : file.substr(0, dot);
  // With no slash, the whole path is the file name. With no dot, the extension is empty.
  // "archive.tar.gz" gives stem "archive.tar" and extension ".gz".
  extension = dot == std::string::npos ? std::string() : file.substr(dot, kExtensionCapacity);
  if (stem.size() > kPathCapacity) stem.resize(kPathCapacity);
}

// The path with every symbolic link and "."/".." resolved as far as it exists; unchanged on error.
std::string Canonical(const std::string& path) {
  std::error_code error;
  // The error_code overload reports failure through error instead of throwing.
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

bool TestSdkVersion(Validator& v) {
  const std::string name = "TestSdkVersion";
  WriteLine(Console::Out, "Starting " + name);
  // Set before BeginTest, so it holds from the start of the run.
  v.reportClientInfo = true;
  if (!v.BeginTest(true)) return v.EndTest(name, 1);

  if (v.WaitForSdkVersion() != 0) return v.EndTest(name, 1);
  // This message goes to Out, unlike most errors.
  if (v.sdkVersion.load() < kMinimumSdkVersion) {
    WriteLine(Console::Out, "ERROR: The application is built against an older SDK version");
    return v.EndTest(name, 1);
  }
  WriteLine(Console::Out,
            "Please verify that the SDK version reported above is at least 1.8 if the application is supposed to make "
            "any Grasp, Haptics or boundary system calls");
  // Even with a good version, the application must keep running for the whole window.
  return v.EndTest(name, v.WaitWhileRunning(v.timing.window) == 0 ? 0 : 1);
}

bool TestVelmorDLLIncludes(Validator& v) {
  const std::string name = "TestVelmorDLLIncludes";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(true)) return v.EndTest(name, 1);

  const Platform::RegistryValue base = Platform::ReadMachineString(kBaseKey, "Base", kPathCapacity);
  if (!base.Ok()) {
    WriteLine(Console::Err, "INTERNAL ERROR: Unable to query the Velmor base directory");
    return v.EndTest(name, 1);
  }
  // Plain concatenation: a base of "/opt/velmor/" gives "/opt/velmor/Support/velmor-runtime/".
  const std::string runtimeFolder = base.value + kRuntimeFolder;
  if (runtimeFolder.size() >= kPathCapacity) {
    WriteLine(Console::Err, "INTERNAL ERROR: The Velmor runtime directory does not fit in " +
                                std::to_string(kPathCapacity) + " characters: " + runtimeFolder);
    return v.EndTest(name, 1);
  }
  WriteLine(Console::Out,
            "INFO: Enumerating the DLLs loaded by the application and verifying that Velmor DLLs are loaded from the "
            "Velmor runtime directory.");

  Platform::ModuleList modules = v.SessionOwnerModules();
  if (!modules.Ok()) {
    // The module list's system error is copied into errno before AppendSystemErrorInfo adds to the
    // message.
    errno = modules.systemError;
    std::string message = "INTERNAL ERROR: Unable to query included modules.\n";
    AppendSystemErrorInfo(message);
    WriteLine(Console::Err, message);
    return v.EndTest(name, 1);
  }
  if (modules.paths.size() > kMostModules) modules.paths.resize(kMostModules);

  int failed = 0;
  for (const std::string& module : modules.paths) {
    // Lower-casing the whole path makes the comparisons case-insensitive; the reported path is
    // lower-cased too.
    const std::string path = Lower(module);
    std::string stem, extension;
    SplitFileName(path, stem, extension);
    // Only the stem is matched, so a library of that stem with another extension is compared with
    // the .so path and reported.
    for (const char* library : kRuntimeLibraries) {
      if (stem != library) continue;
      const std::string expected = Lower(runtimeFolder + library + ".so");
      if (path == expected) continue;
      // A runtime installed under a symbolic link appears in the module list by its real path.
      if (Lower(Canonical(module)) == Lower(Canonical(runtimeFolder + library + ".so"))) continue;
      WriteLine(Console::Err, "ERROR: The application is not using Velmor Runtime DLLs.\nThe application loads " +
                                  stem + " from " + path + "\nIt should load it from " + expected);
      // The loop goes on, so every misplaced library is reported; failed stays 1.
      failed = 1;
    }
  }
  return v.EndTest(name, failed);
}

}  // namespace TrcValidator
