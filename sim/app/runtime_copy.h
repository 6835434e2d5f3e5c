#pragma once

// local-runtime-copy: an application that ships its own copy of the runtime client library and
// loads that instead of the installed one. The copy goes into a folder of its own per process
// ("vlm-sample-app-runtime.<pid>" in the program's folder, or in VLM_SAMPLE_APP_COPY_DIR), and
// LIBVLM_DLL_DIR is pointed at it so that the loader picks it up. The folder is removed again
// when the object goes, after the runtime has been shut down.

#include <optional>
#include <string>

namespace SampleApp {

// The runtime library the loader would load for this process: the one in LIBVLM_DLL_DIR, else the
// first found on the library search path (the program's folder first). nullopt when there is none.
std::optional<std::string> RuntimeLibraryToLoad(const std::string& programPath);

class RuntimeCopy {
 public:
  RuntimeCopy() = default;
  ~RuntimeCopy();
  RuntimeCopy(const RuntimeCopy&) = delete;
  RuntimeCopy& operator=(const RuntimeCopy&) = delete;

  // Copies the library the loader would load into a new folder under `baseFolder` (the program's
  // folder when empty) and sets LIBVLM_DLL_DIR to that folder. False with `error` on failure;
  // nothing is left behind then.
  bool Make(const std::string& programPath, const std::string& baseFolder, std::string& error);

  const std::string& LibraryPath() const { return libraryPath_; }

  // Removes the copy's folder now (the mapped library stays usable); again does nothing.
  void Remove();

 private:
  std::string folder_;
  std::string libraryPath_;
};

}  // namespace SampleApp
