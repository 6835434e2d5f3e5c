// The program against the stand-in runtime library of the loader's tests. That library loads and
// initialises but answers "unsupported" to vlm_Create, so the program must end there with the
// runtime's error, releasing what it set up on the way.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dynamic_library.h"
#include "sim/app/app_config.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace SampleApp;
using TestSupport::ProcessOptions;
using TestSupport::ProcessResult;
using TestSupport::RunProcess;

// The path of the program under test, defined by the build.
constexpr const char* kProgram = SAMPLE_APP_PATH;

// Each test gets its own temporary folder as the program's copy folder, so a local runtime copy
// can be checked for and found gone after the run.
class SampleAppRuntimeTest : public testing::Test {
 protected:
  ProcessResult Run(const std::string& faults, const std::string& runtimeFolder) {
    ProcessOptions options;
    // Only LIBVLM_DLL_DIR is meant to decide where the runtime comes from: LD_LIBRARY_PATH is
    // given std::nullopt rather than a folder.
    options.environment = {{kFaultsVariable, faults},
                           {kVerboseVariable, "1"},
                           {kCopyFolderVariable, copies.Path()},
                           {"LIBVLM_DLL_DIR", runtimeFolder},
                           {"LD_LIBRARY_PATH", std::nullopt}};
    // The timeout is longer than in the configuration tests because these runs really load and
    // initialise a runtime.
    options.timeoutMs = 20000;
    return RunProcess(kProgram, {}, options);
  }

  const std::string fixtureFolder = LoaderTest::FixtureRuntimeFolder("full");
  TestSupport::TempDir copies;
};

// The runtime initialises and loads from fixtureFolder, identification only warns, and
// vlm_Create's -1009 ends the program with kExitRuntimeFailure before any "session created" line.
TEST_F(SampleAppRuntimeTest, ARefusedSessionEndsTheProgramWithTheRuntimeError) {
  const ProcessResult result = Run("", fixtureFolder);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, kExitRuntimeFailure);
  EXPECT_NE(result.out.find("runtime initialised: fixture:full"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("runtime library loaded from " + fixtureFolder + "/LibVLMRT64_1.so"), std::string::npos)
      << result.out;
  // The runtime's error code must follow on its own indented line after the failing call.
  EXPECT_NE(result.err.find("vlm-sample-app: error: vlm_Create failed with result -1009\n  VLM Error Code: "),
            std::string::npos)
      << result.err;
  // Identification is not required: its refusal is only a warning, printed before the session.
  EXPECT_LT(result.err.find("warning: vlm_IdentifyClient failed with result -1009"),
            result.err.find("error: vlm_Create"));
  // The program must stop at the refused create, so no session line may be printed.
  EXPECT_EQ(result.out.find("session created"), std::string::npos);
}

// With local-runtime-copy, the library that gets loaded is a copy inside copies.Path(), and the
// folder is empty again once the program has ended.
TEST_F(SampleAppRuntimeTest, ALocalRuntimeCopyIsWhatGetsLoadedAndIsRemovedAfterwards) {
  const ProcessResult result = Run("local-runtime-copy", fixtureFolder);
  EXPECT_EQ(result.exitStatus, kExitRuntimeFailure);
  const std::string marker = "runtime library loaded from " + copies.Path() + "/vlm-sample-app-runtime.";
  const std::size_t loaded = result.out.find(marker);
  ASSERT_NE(loaded, std::string::npos) << result.out;
  // "/LibVLMRT64_1.so" is 16 characters, so this takes the last 16 characters before the newline
  // ending the load line; the copy must keep the library's file name.
  EXPECT_EQ(result.out.substr(result.out.find('\n', loaded) - 16, 16), "/LibVLMRT64_1.so") << result.out;
  // Only the copy may be loaded; a load line naming fixtureFolder would mean the original was
  // mapped as well.
  EXPECT_EQ(result.out.find("loaded from " + fixtureFolder), std::string::npos) << "the original was mapped too";
  EXPECT_TRUE(std::filesystem::is_empty(copies.Path())) << "the copy was left behind";
}

TEST_F(SampleAppRuntimeTest, ALocalRuntimeCopyWithoutARuntimeEndsWithAClearError) {
  TestSupport::TempDir empty;
  // If the program's own folder held the library, the program would find a runtime there, and this
  // test would no longer be about an absent one.
  ASSERT_FALSE(
      Platform::SearchLibraryPath("LibVLMRT64_1.so", std::filesystem::path(kProgram).parent_path().string() + "/"))
      << "a runtime on the default search path would be copied instead";
  // An empty runtime folder leaves the copy mode nothing to copy. The error must say so, and no
  // partial copy may remain.
  const ProcessResult result = Run("local-runtime-copy", empty.Path());
  EXPECT_EQ(result.exitStatus, kExitRuntimeFailure);
  EXPECT_NE(result.err.find("error: local-runtime-copy: no LibVLMRT64_1.so to copy"), std::string::npos) << result.err;
  EXPECT_TRUE(std::filesystem::is_empty(copies.Path()));
}

// With no runtime anywhere, vlm_Initialize reports the loader's result, -3001, and the program
// ends with kExitRuntimeFailure.
TEST_F(SampleAppRuntimeTest, AMissingRuntimeEndsTheProgramWithTheLoaderResult) {
  TestSupport::TempDir empty;
  ASSERT_FALSE(
      Platform::SearchLibraryPath("LibVLMRT64_1.so", std::filesystem::path(kProgram).parent_path().string() + "/"))
      << "a runtime on the default search path would be loaded instead";
  const ProcessResult result = Run("", empty.Path());
  EXPECT_EQ(result.exitStatus, kExitRuntimeFailure);
  EXPECT_NE(result.err.find("error: vlm_Initialize failed with result -3001"), std::string::npos) << result.err;
}

}  // namespace
