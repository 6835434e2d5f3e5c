/*
 * Tests the sample application's startup: LoadAppConfig reading variables through a lookup
 * callback, ReadCommandLine choosing an action from the arguments, and UsageText listing the
 * faults and variables. The fixture backs the callback with a map, so each test sets exactly the
 * variables it needs and every other name reads as unset. A refused value must leave the
 * configuration unchanged and must name its variable at the start of the error.
 */
#include "sim/app/app_config.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace SampleApp;

class AppConfigTest : public testing::Test {
 protected:
  // The returned pointer points into the map's own string, so it stays valid only while that entry
  // is left unchanged.
  bool Load(AppConfig& config, std::string& error) {
    return LoadAppConfig(
        [this](const char* name) -> const char* {
          const auto found = environment.find(name);
          return found == environment.end() ? nullptr : found->second.c_str();
        },
        config, error);
  }

  std::map<std::string, std::string> environment;
};

TEST_F(AppConfigTest, AnEmptyEnvironmentGivesAQuietWellBehavedFirstProcess) {
  AppConfig config;
  // verbose starts out true to show that loading sets it to false when the variable is unset,
  // rather than leaving it as it was.
  config.verbose = true;
  std::string error;
  ASSERT_TRUE(Load(config, error)) << error;
  EXPECT_TRUE(config.faults.Empty());
  EXPECT_FALSE(config.verbose);
  EXPECT_EQ(config.copyFolder, "");
  EXPECT_EQ(config.secondSessionOf, 0);
}

TEST_F(AppConfigTest, EveryVariableIsRead) {
  // The faults text must come back unchanged from Describe, including its order and the "=10"
  // value.
  environment = {{kFaultsVariable, "one-eye,crash-after=10"},
                 {kVerboseVariable, "1"},
                 {kCopyFolderVariable, "/tmp/copies"},
                 {kSecondSessionVariable, "4242"}};
  AppConfig config;
  std::string error;
  ASSERT_TRUE(Load(config, error)) << error;
  EXPECT_EQ(config.faults.Describe(), "one-eye,crash-after=10");
  EXPECT_TRUE(config.verbose);
  EXPECT_EQ(config.copyFolder, "/tmp/copies");
  EXPECT_EQ(config.secondSessionOf, 4242);
}

TEST_F(AppConfigTest, VerboseIsOffForZeroAndEmpty) {
  // Both "0" and an empty value turn verbose off, while the refused cases show that "yes" and "2"
  // are not accepted.
  for (const char* value : {"0", ""}) {
    environment[kVerboseVariable] = value;
    AppConfig config;
    std::string error;
    ASSERT_TRUE(Load(config, error)) << error;
    EXPECT_FALSE(config.verbose) << '"' << value << '"';
  }
}

struct RefusedVariable {
  const char* name;
  const char* value;
};

class RefusedVariableTest : public AppConfigTest, public testing::WithParamInterface<RefusedVariable> {};

TEST_P(RefusedVariableTest, IsReportedByNameAndLeavesTheConfigurationAlone) {
  environment[GetParam().name] = GetParam().value;
  AppConfig config;
  // copyFolder is preset so the test can confirm that a refused load leaves it untouched,
  // whichever variable was refused.
  config.copyFolder = "/kept";
  std::string error;
  EXPECT_FALSE(Load(config, error));
  // rfind at position 0 checks that the error starts with the variable name followed by ": ".
  EXPECT_EQ(error.rfind(std::string(GetParam().name) + ": ", 0), 0u) << error;
  EXPECT_EQ(config.copyFolder, "/kept");
}

// The second-session value must be a positive whole number: zero, a negative, trailing text, an
// empty value and the over-long 99999999999 are refused, and so is a fault list with a trailing
// comma.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedVariableTest,
    testing::Values(RefusedVariable{kFaultsVariable, "no-such-fault"}, RefusedVariable{kFaultsVariable, "one-eye,"},
                    RefusedVariable{kVerboseVariable, "yes"}, RefusedVariable{kVerboseVariable, "2"},
                    RefusedVariable{kSecondSessionVariable, "0"}, RefusedVariable{kSecondSessionVariable, "-12"},
                    RefusedVariable{kSecondSessionVariable, "12x"}, RefusedVariable{kSecondSessionVariable, ""},
                    RefusedVariable{kSecondSessionVariable, "99999999999"}));

struct CommandLineCase {
  std::vector<const char*> arguments;
  CommandLineAction action;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ChoosesTheAction) {
  std::string error;
  EXPECT_EQ(ReadCommandLine(GetParam().arguments, error), GetParam().action);
  // For a refused command line, the error must contain the first argument in double quotes.
  if (GetParam().action == CommandLineAction::Refuse) {
    EXPECT_NE(error.find(std::string("\"") + GetParam().arguments.front() + "\""), std::string::npos) << error;
  }
}

// --help or -h anywhere asks for help even after another argument, no arguments means run, and
// anything else is refused, including --HELP in capitals and a switch with a value.
INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest,
                         testing::Values(CommandLineCase{{}, CommandLineAction::Run},
                                         CommandLineCase{{"--help"}, CommandLineAction::PrintHelp},
                                         CommandLineCase{{"-h"}, CommandLineAction::PrintHelp},
                                         CommandLineCase{{"extra", "--help"}, CommandLineAction::PrintHelp},
                                         CommandLineCase{{"extra"}, CommandLineAction::Refuse},
                                         CommandLineCase{{"--faults=one-eye"}, CommandLineAction::Refuse},
                                         CommandLineCase{{"--HELP"}, CommandLineAction::Refuse}));

TEST(UsageTextTest, ListsEveryFaultWithItsValueAndEveryVariable) {
  const std::string usage = UsageText();
  for (const FaultInfo& info : FaultTable()) {
    // Each fault must appear on its own line, indented by two spaces, with "=MS", "[=MS]" or
    // "=PROPERTY" after its name according to its argument kind, or as the bare name for any other
    // kind.
    std::string entry = std::string("\n  ") + info.name;
    if (info.argument == FaultArgument::Milliseconds) entry += "=MS";
    if (info.argument == FaultArgument::OptionalMilliseconds) entry += "[=MS]";
    if (info.argument == FaultArgument::PropertyName) entry += "=PROPERTY";
    EXPECT_NE(usage.find(entry + "\n"), std::string::npos) << info.name;
  }
  // LIBVLM_DLL_DIR must also appear as an indented "NAME=" line, alongside the three variables
  // that the application reads.
  for (const char* variable : {kFaultsVariable, kVerboseVariable, kCopyFolderVariable, "LIBVLM_DLL_DIR"}) {
    EXPECT_NE(usage.find(std::string("\n  ") + variable + "="), std::string::npos) << variable;
  }
}

TEST(UsageTextTest, NoLineIsWiderThanAHundredColumns) {
  const std::string usage = UsageText();
  std::size_t start = 0;
  // Measures one line per pass; a last line without a newline is measured up to the end of the
  // text.
  while (start < usage.size()) {
    std::size_t end = usage.find('\n', start);
    if (end == std::string::npos) end = usage.size();
    EXPECT_LE(end - start, 100u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
