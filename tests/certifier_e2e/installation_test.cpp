// Where the runtime is installed: a runtime whose folder the registry names through a symbolic
// link is the installed runtime, even though the application's module list shows its real path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"
#include "tests/support/temp_dir.h"

namespace CertifierE2E {
namespace {

TEST(CertifierInstallation, RuntimeUnderASymlinkedFolderIsTheInstalledRuntime) {
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(WithBreakerBox()));
  // A registry of its own whose base folder reaches the installed runtime through a link.
  TestSupport::TempDir folder;
  const std::string link = folder.Path() + "/Linked";
  std::filesystem::create_directory_symlink(TestSupport::InstalledRuntimeDir(), link);
  const std::string key = folder.Path() + "/registry/HKEY_LOCAL_MACHINE/Software/Wow6432Node/Velmor VR, LLC/Velmor";
  std::filesystem::create_directories(key);
  std::ofstream(key + "/Base") << link << "/Velmor/\n";

  TestSupport::ProcessOptions process;
  process.environment = runtime.Environment();
  process.environment["VLM_REGISTRY_ROOT"] = folder.Path() + "/registry";
  process.workingFolder = runtime.RunDir();
  process.timeoutMs = kShortRunLimitMs;
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess(CertifierPath(), CertifierArguments(OnlyTests({"TestVelmorDLLIncludes"})), process);
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(SummaryOf(run.out), (std::vector<std::string>{"TestVelmorDLLIncludes: Passed"})) << transcript;
  EXPECT_EQ(run.err.find("not using Velmor Runtime DLLs"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace CertifierE2E
