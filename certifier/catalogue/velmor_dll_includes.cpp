// Where the application's runtime libraries come from: every runtime library it loaded must be the
// installed runtime's.

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "libvlm/src/vlm_runtime_layout.h"
#include "platform/module_list.h"
#include "platform/registry.h"
#include "platform/safe_text.h"

namespace TrcValidator {
namespace {

constexpr size_t kPathCapacity = 260;  // characters, terminator included
constexpr size_t kMostModules = 1024;
constexpr size_t kExtensionCapacity = 8;
constexpr const char* kBaseKey = "Software\\Wow6432Node\\Velmor VR, LLC\\Velmor\\";
constexpr const char* kRuntimeLibraries[] = {"libvlmrt32_1",       "libvlmrt64_1",  "libvlmplatform32_1",
                                             "libvlmplatform64_1", "libvlmp2p32_1", "libvlmp2p64_1",
                                             "libvlmavatar32_1",   "libvlmavatar64_1"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "/a/b/libname.so" -> ("libname", ".so"); the extension is the last dot's part of the file name.
// The file name starts after the last of the system's separators (either slash on Windows).
void SplitFileName(const std::string& path, std::string& stem, std::string& extension) {
  const size_t slash = path.find_last_of(VLM::Loader::kRuntimeLayout.separators);
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.find_last_of('.');
  stem = dot == std::string::npos ? file : file.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : file.substr(dot, kExtensionCapacity);
  if (stem.size() > kPathCapacity) stem.resize(kPathCapacity);
}

// The path with every symbolic link and "."/".." resolved as far as it exists; unchanged on error.
std::string Canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

}  // namespace

Verdict TestVelmorDLLIncludes(Validator& v) {
  const Platform::RegistryValue base = Platform::ReadMachineString(kBaseKey, "Base", kPathCapacity);
  if (!base.Ok()) {
    WriteLine(Console::Err, "INTERNAL ERROR: Unable to query the Velmor base directory");
    return Verdict::Failed;
  }
  const std::string runtimeFolder = base.value + VLM::Loader::kRuntimeLayout.installedFolder;
  if (runtimeFolder.size() >= kPathCapacity) {
    WriteLine(Console::Err, "INTERNAL ERROR: The Velmor runtime directory does not fit in " +
                                std::to_string(kPathCapacity) + " characters: " + runtimeFolder);
    return Verdict::Failed;
  }
  WriteLine(Console::Out,
            "INFO: Enumerating the DLLs loaded by the application and verifying that Velmor DLLs are loaded from the "
            "Velmor runtime directory.");

  Platform::ModuleList modules = v.SessionOwnerModules();
  if (!modules.Ok()) {
    ReportSystemError("INTERNAL ERROR: Unable to query included modules.", modules.systemError);
    return Verdict::Failed;
  }
  if (modules.paths.size() > kMostModules) modules.paths.resize(kMostModules);

  bool failed = false;
  for (const std::string& module : modules.paths) {
    const std::string path = Lower(module);
    std::string stem, extension;
    SplitFileName(path, stem, extension);
    for (const char* library : kRuntimeLibraries) {
      if (stem != library) continue;
      const std::string libraryFile = library + std::string(VLM::Loader::kRuntimeLayout.libraryExtension);
      const std::string expected = Lower(runtimeFolder + libraryFile);
      if (path == expected) continue;
      // A runtime installed under a symbolic link appears in the module list by its real path.
      if (Lower(Canonical(module)) == Lower(Canonical(runtimeFolder + libraryFile))) continue;
      WriteLine(Console::Err, "ERROR: The application is not using Velmor Runtime DLLs.\nThe application loads " +
                                  Platform::TerminalSafeText(stem) + " from " + Platform::TerminalSafeText(path) +
                                  "\nIt should load it from " + Platform::TerminalSafeText(expected));
      failed = true;
    }
  }
  return failed ? Verdict::Failed : Verdict::Passed;
}

}  // namespace TrcValidator
