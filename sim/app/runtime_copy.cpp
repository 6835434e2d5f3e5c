/*
 * RuntimeLibraryToLoad repeats the loader's choice of library, and Make copies that file into a
 * folder for this process. folder_ is recorded as soon as the folder exists, so Remove and the
 * destructor delete it even after a later step fails. LIBVLM_DLL_DIR changes only once the copy is
 * in place, and libraryPath_ is set only when every step has succeeded.
 */
#include "sim/app/runtime_copy.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/src/vlm_capishim.h"
#include "platform/dynamic_library.h"
#include "platform/environment.h"
#include "platform/ipc/peer_watch.h"

namespace SampleApp {
namespace {

namespace fs = std::filesystem;

// The loader ignores a LIBVLM_DLL_DIR longer than this.
constexpr std::size_t kLoaderFolderLimit = 258;

// The separators of the system's paths: '/' on Linux, either on Windows; folders made here end
// with the system's own.
constexpr std::string_view kSeparators = fs::path::preferred_separator == '/' ? "/" : "/\\";
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

// The result keeps its trailing separator: "/opt/app/vlm-sample-app" gives "/opt/app/", and a bare
// "app" gives "./".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// With the error_code overload, a missing or unreadable path answers false instead of throwing.
bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::optional<std::string> RuntimeLibraryToLoad(const std::string& programPath) {
  const std::string fileName = VLM::Loader::RuntimeLibraryFileName(VLM_MAJOR_VERSION);
  const std::string folder = VLM::Loader::EnvironmentCandidate(std::getenv("LIBVLM_DLL_DIR"));
  // The folder from LIBVLM_DLL_DIR counts only when the library file is actually there.
  if (!folder.empty() && IsRegularFile(folder + fileName)) return folder + fileName;
  return Platform::SearchLibraryPath(fileName, FolderOf(programPath));
}

RuntimeCopy::~RuntimeCopy() { Remove(); }

void RuntimeCopy::Remove() {
  // folder_ is cleared after removal, so a second call does nothing. Removal errors are ignored.
  if (folder_.empty()) return;
  std::error_code error;
  fs::remove_all(folder_, error);
  folder_.clear();
}

bool RuntimeCopy::Make(const std::string& programPath, const std::string& baseFolder, std::string& error) {
  const std::optional<std::string> source = RuntimeLibraryToLoad(programPath);
  if (!source) {
    error = "no " + VLM::Loader::RuntimeLibraryFileName(VLM_MAJOR_VERSION) +
            " to copy (set LIBVLM_DLL_DIR to the runtime's folder)";
    return false;
  }
  std::string base = baseFolder.empty() ? FolderOf(programPath) : baseFolder;
  // base is never empty here, because FolderOf answers at least "./". So "/tmp" becomes "/tmp/".
  if (kSeparators.find(base.back()) == std::string_view::npos) base += kSeparator;
  const std::string folder = base + "vlm-sample-app-runtime." + std::to_string(Platform::CurrentProcessId()) + kSeparator;
  // The length is checked before anything is created. The limit counts the trailing separator.
  if (folder.size() > kLoaderFolderLimit) {
    error = "the copy's folder " + folder + " is too long for LIBVLM_DLL_DIR";
    return false;
  }

  std::error_code failure;
  fs::remove_all(folder, failure);  // a leftover of an earlier process with the same id
  // create_directories also answers false for a folder that already exists, so only a set error
  // counts as failure.
  if (!fs::create_directories(folder, failure) && failure) {
    error = "cannot create " + folder + ": " + failure.message();
    return false;
  }
  // The folder is recorded before the copy, so the destructor removes it if the copy fails.
  folder_ = folder;
  const std::string target = folder + VLM::Loader::RuntimeLibraryFileName(VLM_MAJOR_VERSION);
  if (!fs::copy_file(*source, target, fs::copy_options::overwrite_existing, failure)) {
    error = "cannot copy " + *source + " to " + target + ": " + failure.message();
    return false;
  }
  // This is the last step, so the loader is never pointed at a folder without the library.
  if (!Platform::SetEnvironmentVariable("LIBVLM_DLL_DIR", folder)) {
    error = "cannot set LIBVLM_DLL_DIR";
    return false;
  }
  libraryPath_ = target;
  return true;
}

}  // namespace SampleApp
