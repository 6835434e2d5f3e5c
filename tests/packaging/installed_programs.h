#pragma once

// The project as `cmake --install` puts it down: one component installed into a prefix of the
// test's own, the programs run from there, and an install tree or a package listed as paths.
//
//   PackagingTest::InstalledComponent tools("tools");
//   const TestSupport::ProcessResult r = tools.Run("knobshell", {"--version"});

#include <set>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace PackagingTest {

// The components and the packages made of them.
struct Component {
  const char* name;     // the CMake component: "tools" or "sim"
  const char* package;  // its Debian package's name
};
inline constexpr Component kTools{"tools", VLM_TOOLS_PACKAGE};
inline constexpr Component kSimulatedRuntime{"sim", VLM_SIM_PACKAGE};

// One component of the build, installed into a fresh prefix (a failed install fails the test).
class InstalledComponent {
 public:
  explicit InstalledComponent(const Component& component);

  const std::string& Prefix() const { return prefix_; }
  std::string Path(const std::string& relative) const { return prefix_ + "/" + relative; }
  // Runs bin/`program` with `options`; the environment holds nothing of the build's runtime
  // (LIBVLM_DLL_DIR and the other runtime variables removed) unless `options` sets it.
  TestSupport::ProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                                 TestSupport::ProcessOptions options = {}) const;

 private:
  TestSupport::TempDir folder_{"vlm-installed-"};
  std::string prefix_;
};

// The environment changes that leave a program nothing of a runtime configured around the test.
TestSupport::EnvironmentChanges WithoutRuntimeEnvironment();

// Every path under `root`, relative to it, folders with a trailing "/".
std::set<std::string> TreeOf(const std::string& root);

// Every path a package holds, relative to the prefix it installs into (/usr for a .deb, the
// archive's root for a .tar.gz), folders with a trailing "/".
std::set<std::string> DebContents(const std::string& deb);
std::set<std::string> ArchiveContents(const std::string& archive);

// The packages scripts/package made for `component`.
std::string DebOf(const Component& component);
std::string ArchiveOf(const Component& component);

// The lines of `text`, without their line feeds.
std::vector<std::string> Lines(const std::string& text);

}  // namespace PackagingTest
