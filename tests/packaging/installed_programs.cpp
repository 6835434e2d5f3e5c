/*
 * Helpers for the packaging tests. InstalledComponent runs `cmake --install` of one component into
 * a prefix inside its own temporary folder. It then runs that prefix's programs with the build's
 * runtime variables unset. TreeOf, DebContents and ArchiveContents each reduce an install tree, a
 * .deb or a .tar.gz to a set of relative paths, so tests can compare them as sets. DebOf and
 * ArchiveOf build package file names from the packages folder, the package name and the project
 * version. Lines splits the process output that all of these read.
 */
#include "tests/packaging/installed_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace PackagingTest {

namespace fs = std::filesystem;

// prefix_ can be built from folder_ only because folder_ is declared before prefix_ in the class,
// so it is constructed first.
InstalledComponent::InstalledComponent(const Component& component) : prefix_(folder_ / "prefix") {
  TestSupport::ProcessOptions options;
  // The install gets a 60 s limit, and a failure is only a non-fatal EXPECT, so the object is
  // still built and the test goes on with whatever the install left.
  options.timeoutMs = 60000;
  const TestSupport::ProcessResult installed = TestSupport::RunProcess(
      VLM_CMAKE, {"--install", VLM_BUILD_DIR, "--prefix", prefix_, "--component", component.name},
      options);
  EXPECT_EQ(installed.exitStatus, 0) << "cmake --install of " << component.name << ":\n"
                                     << installed.out << installed.err;
}

TestSupport::ProcessResult InstalledComponent::Run(const std::string& program,
                                                   const std::vector<std::string>& arguments,
                                                   TestSupport::ProcessOptions options) const {
  // The caller's entries are applied over the removals, so a caller can put back a removed
  // variable such as LIBVLM_DLL_DIR; entries not in the removal list are added as well.
  TestSupport::EnvironmentChanges environment = WithoutRuntimeEnvironment();
  for (const auto& [name, value] : options.environment) environment[name] = value;
  options.environment = environment;
  return TestSupport::RunProcess(Path("bin/" + program), arguments, options);
}

TestSupport::EnvironmentChanges WithoutRuntimeEnvironment() {
  TestSupport::EnvironmentChanges environment;
  for (const char* name : {"LIBVLM_DLL_DIR", "LD_LIBRARY_PATH", "SSL_CERT_FILE", "SSL_CERT_DIR", "VLM_REGISTRY_ROOT",
                           "VLM_SYSFS_ROOT", "VLM_COM_DIR"}) {
    // nullopt marks a variable to remove rather than one to set.
    environment[name] = std::nullopt;
  }
  return environment;
}

std::set<std::string> TreeOf(const std::string& root) {
  std::set<std::string> paths;
  std::error_code error;
  // The error_code overloads make the walk stop at the first failure instead of throwing; the loop
  // condition ends on error and the EXPECT below reports it.
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    std::string path = fs::relative(entry->path(), root).string();
    // Symlinks, even ones that point to folders, are listed without the trailing "/".
    if (entry->is_directory() && !entry->is_symlink()) path += "/";
    paths.insert(path);
  }
  EXPECT_FALSE(error) << root << ": " << error.message();
  return paths;
}

std::set<std::string> DebContents(const std::string& deb) {
  const TestSupport::ProcessResult listed = TestSupport::RunProcess("/usr/bin/dpkg-deb", {"--contents", deb});
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  std::set<std::string> paths;
  const std::string prefix = "./usr/";
  for (const std::string& line : Lines(listed.out)) {
    // "drwxr-xr-x root/root 0 2026-01-01 00:00 ./usr/bin/": the path is the last field.
    const size_t at = line.find(" ./");
    if (at == std::string::npos) {
      ADD_FAILURE() << "not a dpkg-deb --contents line: " << line;
      continue;
    }
    // The path keeps everything from the "./" onward. The root "./" and "./usr/" itself are
    // dropped, so the set holds entries such as "bin/" and "bin/knobshell".
    const std::string path = line.substr(at + 1);
    if (path == "./" || path == prefix) continue;
    EXPECT_TRUE(path.starts_with(prefix)) << path << " is outside /usr";
    paths.insert(path.substr(prefix.size()));
  }
  return paths;
}

std::set<std::string> ArchiveContents(const std::string& archive) {
  const TestSupport::ProcessResult listed = TestSupport::RunProcess("/usr/bin/tar", {"--list", "--gzip", "--file", archive});
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  const std::vector<std::string> lines = Lines(listed.out);
  // The lines go into the set unchanged, and duplicate lines collapse into one.
  return {lines.begin(), lines.end()};
}

std::string DebOf(const Component& component) {
  // The name has the form <packages>/<package>_<version>_amd64.deb.
  return std::string(VLM_PACKAGES_DIR) + "/" + component.package + "_" + VLM_PROJECT_VERSION + "_amd64.deb";
}

std::string ArchiveOf(const Component& component) {
  return std::string(VLM_PACKAGES_DIR) + "/" + component.package + "-" + VLM_PROJECT_VERSION + "-Linux-x86_64.tar.gz";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline drops each "\n". A final line without one is still kept, and text that ends in "\n"
  // gives no empty last line.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace PackagingTest
