// The program as Certifier and a developer meet it: --help, and the refusal of a bad
// configuration before anything else happens.

#include <gtest/gtest.h>

#include <string>

#include "sim/app/app_config.h"
#include "sim/app/fault_table.h"
#include "tests/support/child_process.h"

namespace {

using namespace SampleApp;
using TestSupport::ProcessOptions;
using TestSupport::ProcessResult;
using TestSupport::RunProcess;

// SAMPLE_APP_PATH must be defined by the build as the path of the program under test; every run in
// this file starts that one binary.
constexpr const char* kProgram = SAMPLE_APP_PATH;

// A run that would reach the runtime shows it on standard output (verbose) and fails on it; a
// refused configuration must stop before either.
ProcessResult RunWithFaults(const std::string& faults) {
  ProcessOptions options;
  // Verbose output is on, so a run that got past its configuration would print its runtime steps
  // to standard output. The runtime folder points at a path that does not exist, so even an
  // accepted configuration could not reach a runtime.
  options.environment = {{kFaultsVariable, faults}, {kVerboseVariable, "1"}, {"LIBVLM_DLL_DIR", "/nonexistent"}};
  // A hang shows up as timedOut after 10 s instead of stalling the suite.
  options.timeoutMs = 10000;
  return RunProcess(kProgram, {}, options);
}

// Help must exit with 0, write nothing to standard error and print exactly UsageText(). It must
// also list every FaultTable entry and name the faults variable.
TEST(SampleAppProcessTest, HelpListsEveryFaultAndEndsWithZero) {
  const ProcessResult result = RunProcess(kProgram, {"--help"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, UsageText());
  for (const FaultInfo& info : FaultTable()) {
    // The two-space prefix requires each name to appear as an indented list entry, not only
    // somewhere inside a sentence.
    EXPECT_NE(result.out.find(std::string("  ") + info.name), std::string::npos) << info.name;
  }
  EXPECT_NE(result.out.find(kFaultsVariable), std::string::npos);
}

// One refused value for the faults variable, paired with the text the single-line error must
// contain.
struct RefusedList {
  const char* faults;
  const char* named;  // the item the error must name
};

class RefusedFaultListTest : public testing::TestWithParam<RefusedList> {};

TEST_P(RefusedFaultListTest, EndsWithTwoBeforeTouchingTheRuntime) {
  const ProcessResult result = RunWithFaults(GetParam().faults);
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitStatus, kExitUsage);
  EXPECT_EQ(result.out, "");
  // rfind with a start position of 0 can only match at index 0, so this checks that standard error
  // begins with the prefix.
  EXPECT_EQ(result.err.rfind("vlm-sample-app: error: VLM_SAMPLE_APP_FAULTS: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find(GetParam().named), std::string::npos) << result.err;
  // The first newline must be the last character, so the error is exactly one line ended by a
  // newline.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line expected: " << result.err;
}

// The cases are: an unknown name, alone and after a valid one; a bad value after "="; a bare
// crash-after; a name given twice; and an empty item between commas. Each error quotes the
// offending item, except the empty one, which is named by a phrase.
INSTANTIATE_TEST_SUITE_P(Lists, RefusedFaultListTest,
                         testing::Values(RefusedList{"no-such-fault", "\"no-such-fault\""},
                                         RefusedList{"one-eye,no-such-fault", "\"no-such-fault\""},
                                         RefusedList{"late-first-frame=soon", "\"soon\""},
                                         RefusedList{"crash-after", "\"crash-after\""},
                                         RefusedList{"one-eye,one-eye", "\"one-eye\""},
                                         RefusedList{"one-eye,,old-sdk", "empty fault name"}));

// Faults are read only from the environment; any other command-line argument is refused with the
// usage exit, and the error quotes it.
TEST(SampleAppProcessTest, AnArgumentIsRefusedWithTwo) {
  const ProcessResult result = RunProcess(kProgram, {"--faults=one-eye"});
  EXPECT_EQ(result.exitStatus, kExitUsage);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("unexpected argument \"--faults=one-eye\""), std::string::npos) << result.err;
}

// The verbose variable is validated as well; "yes" is refused, and the error names the variable
// and quotes the value.
TEST(SampleAppProcessTest, ABadVerboseValueIsRefusedWithTwo) {
  ProcessOptions options;
  options.environment = {{kVerboseVariable, "yes"}, {"LIBVLM_DLL_DIR", "/nonexistent"}};
  const ProcessResult result = RunProcess(kProgram, {}, options);
  EXPECT_EQ(result.exitStatus, kExitUsage);
  EXPECT_NE(result.err.find("VLM_SAMPLE_APP_VERBOSE: bad value \"yes\""), std::string::npos) << result.err;
}

}  // namespace
