// The demo's command line for Certifier: the user's options replace the demo's own, and a relative
// application path still names the user's file once the demo runs in its own folder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Certifier's arguments, one per line, for the user's `arguments`, with the demo run from `folder`.
std::string DemoArguments(const std::vector<std::string>& arguments, const std::string& folder) {
  std::vector<std::string> command = {
      "-c", "source \"$0\" && vlm_demo_arguments /build/sim/app/vlm-sample-app \"$@\" && printf '%s\\n' \"${VLM_DEMO_ARGS[@]}\"",
      std::string(VLM_SCRIPTS_DIR) + "/lib/demo_arguments.sh"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  TestSupport::ProcessOptions options;
  options.workingFolder = folder;
  const TestSupport::ProcessResult result = TestSupport::RunProcess("/bin/bash", command, options);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  return result.out;
}

struct DemoArgumentsCase {
  const char* name;
  std::vector<std::string> user;
  std::string expected;  // "{here}" stands for the folder the demo was started in
};

class DemoArgumentsTest : public ::testing::TestWithParam<DemoArgumentsCase> {};

TEST_P(DemoArgumentsTest, UserOptionsReplaceTheDemosOwn) {
  const DemoArgumentsCase& c = GetParam();
  TestSupport::TempDir here;
  std::string expected = c.expected;
  for (size_t at = expected.find("{here}"); at != std::string::npos; at = expected.find("{here}")) {
    expected.replace(at, 6, here.Path());
  }
  EXPECT_EQ(DemoArguments(c.user, here.Path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DemoArgumentsTest,
    ::testing::Values(
        DemoArgumentsCase{"None", {}, "--path\n/build/sim/app/vlm-sample-app\n--use_breaker\n--load_time_ms\n0\n"},
        DemoArgumentsCase{"OthersAreAddedAfter",
                          {"--test", "TestSdkVersion", "-v"},
                          "--path\n/build/sim/app/vlm-sample-app\n--use_breaker\n--load_time_ms\n0\n--test\n"
                          "TestSdkVersion\n-v\n"},
        DemoArgumentsCase{"RelativePath", {"--path", "my app"}, "--use_breaker\n--load_time_ms\n0\n--path\n{here}/my app\n"},
        DemoArgumentsCase{"AbsolutePathWithEquals", {"--path=/opt/app"}, "--use_breaker\n--load_time_ms\n0\n--path=/opt/app\n"},
        DemoArgumentsCase{"LoadTimeAndBreaker",
                          {"--load_time_ms", "5000", "--use_breaker"},
                          "--path\n/build/sim/app/vlm-sample-app\n--load_time_ms\n5000\n--use_breaker\n"},
        DemoArgumentsCase{"PathWithoutValueIsLeftToCertifier", {"--path"}, "--use_breaker\n--load_time_ms\n0\n--path\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
