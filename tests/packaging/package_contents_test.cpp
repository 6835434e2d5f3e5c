// What scripts/package makes: for each component a .deb and a .tar.gz that hold exactly what
// `cmake --install` of the component puts down, the tools' package without any part of the
// simulated runtime, and .deb files in which lintian finds no error.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "tests/packaging/installed_programs.h"

namespace {

using namespace PackagingTest;

// Pairs a component with the file-name function and the lister for one package format, so a single
// test body covers every package.
struct PackageCase {
  const char* name;
  Component component;
  std::string (*file)(const Component&);
  std::set<std::string> (*contents)(const std::string& package);
};

class PackageContentsTest : public ::testing::TestWithParam<PackageCase> {};

TEST_P(PackageContentsTest, HoldsExactlyTheComponentsInstallTree) {
  const PackageCase& c = GetParam();
  const InstalledComponent installed(c.component);
  // The component is installed afresh. Checking that the tree is not empty first keeps two empty
  // sets from matching.
  const std::set<std::string> tree = TreeOf(installed.Prefix());
  ASSERT_FALSE(tree.empty());
  // The sets are compared exactly, folders included, so any extra or missing path in the package
  // fails the case.
  EXPECT_EQ(c.contents(c.file(c.component)), tree) << c.file(c.component);
}

INSTANTIATE_TEST_SUITE_P(
    EachPackage, PackageContentsTest,
    ::testing::Values(PackageCase{"ToolsDeb", kTools, DebOf, DebContents},
                      PackageCase{"ToolsArchive", kTools, ArchiveOf, ArchiveContents},
                      PackageCase{"SimulatedRuntimeDeb", kSimulatedRuntime, DebOf, DebContents},
                      PackageCase{"SimulatedRuntimeArchive", kSimulatedRuntime, ArchiveOf, ArchiveContents}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComponentsTest, TheToolsAndTheSimulatedRuntimeShareNoFile) {
  const InstalledComponent tools(kTools);
  const InstalledComponent simulated(kSimulatedRuntime);
  std::set<std::string> shared;
  const std::set<std::string> toolFiles = TreeOf(tools.Prefix());
  const std::set<std::string> simulatedFiles = TreeOf(simulated.Prefix());
  // Both inputs are std::set and already sorted, as set_intersection requires; folders both trees
  // have, such as bin/, are removed next because sharing them is expected.
  std::set_intersection(toolFiles.begin(), toolFiles.end(), simulatedFiles.begin(), simulatedFiles.end(),
                        std::inserter(shared, shared.end()));
  std::erase_if(shared, [](const std::string& path) { return path.ends_with("/"); });  // bin/, share/ ...
  EXPECT_EQ(shared, std::set<std::string>{});
  // The service, the sample application and the runtime script belong to the simulated runtime's
  // tree only.
  for (const std::string program : {"vlm-service", "vlm-sample-app", "vlm-sim-runtime"}) {
    EXPECT_EQ(toolFiles.count("bin/" + program), 0u) << program;
    EXPECT_EQ(simulatedFiles.count("bin/" + program), 1u) << program;
  }
  // No path in the tools tree may contain LibVLMRT anywhere in it.
  EXPECT_EQ(std::count_if(toolFiles.begin(), toolFiles.end(),
                          [](const std::string& path) { return path.find("LibVLMRT") != std::string::npos; }),
            0);
}

TEST(ComponentsTest, TheToolsComeWithTheirManualPagesCompletionAndDocuments) {
  const InstalledComponent tools(kTools);
  const std::set<std::string> files = TreeOf(tools.Prefix());
  // The documents live under share/doc/<package name>/.
  const std::string doc = std::string("share/doc/") + kTools.package + "/";
  for (const std::string program : {"certifier", "knobshell", "capture-report"}) {
    for (const std::string& path : {"bin/" + program, "share/man/man1/" + program + ".1.gz",
                                    "share/bash-completion/completions/" + program}) {
      EXPECT_EQ(files.count(path), 1u) << path;
    }
  }
  for (const std::string& path : {doc + "README.md", doc + "copyright", doc + "changelog.gz"}) {
    EXPECT_EQ(files.count(path), 1u) << path;
  }
}

TEST(LintianTest, FindsNoErrorInEitherDeb) {
  TestSupport::ProcessOptions options;
  options.timeoutMs = 110000;
  const TestSupport::ProcessResult checked = TestSupport::RunProcess(
      "/usr/bin/lintian", {"--fail-on", "error", DebOf(kTools), DebOf(kSimulatedRuntime)}, options);
  EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
  // Lines starting with "E: " are lintian's errors; they are checked as well as the exit status
  // that --fail-on error sets.
  for (const std::string& line : Lines(checked.out)) {
    EXPECT_FALSE(line.starts_with("E: ")) << line;
  }
}

}  // namespace
