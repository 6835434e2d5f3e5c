// Certifier's command line, exit statuses and log file, run as a program.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/tcp_listener.h"
#include "tests/certifier/junit_check.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using TestSupport::ProcessOptions;
using TestSupport::ProcessResult;
using TestSupport::ReadFile;

// Exact standard error text of a run whose runtime cannot be loaded; the error string after the
// last label is empty.
const char* const kNoRuntimeError = "ERROR: Unable to initialize LibVLM\nVLM Error Code: -1004\nError String: \n";

class CertifierEntryTest : public ::testing::Test {
 protected:
  // The service's event stream port, listening in this test's network namespace; connections
  // complete in the backlog, which is all a run without tests needs.
  void SetUp() override {
    // Every test listens on the loopback port that the certifier connects to for events.
    // UnreachableEventStreamEndsTheRun closes this listener to make that connection fail.
    ASSERT_EQ(streamListener_.Listen(Platform::kIpv4Loopback, 31482), Platform::NetError::kNone);
  }

  // Runs Certifier in a scratch working folder, with the runtime taken from `runtimeFolder`
  // (an empty folder: no runtime at all).
  ProcessResult Run(const std::vector<std::string>& arguments, const std::string& runtimeFolder = "",
                    std::map<std::string, std::optional<std::string>> environment = {}) {
    // The caller's environment map is taken first, so these two entries always override the same
    // names if the caller passed them. An empty runtimeFolder selects the empty folder, which
    // makes the runtime unloadable.
    ProcessOptions options;
    options.workingFolder = work_.Path();
    options.environment = std::move(environment);
    options.environment["LIBVLM_DLL_DIR"] = runtimeFolder.empty() ? emptyRuntime_.Path() : runtimeFolder;
    options.environment["LD_LIBRARY_PATH"] = std::nullopt;
    return TestSupport::RunProcess(CERTIFIER_PATH, arguments, options);
  }

  // A run of the adapter check alone, on a machine without display adapters.
  ProcessResult RunWithoutApplication(std::vector<std::string> arguments,
                                      std::map<std::string, std::optional<std::string>> environment = {}) {
    // Appended after the caller's arguments, so every such run has a path and runs the adapter
    // check alone. VLM_SYSFS_ROOT points at an empty folder, which yields no display adapters.
    arguments.insert(arguments.end(), {"--path", "x", "--test", "TestMismatchedAdapters"});
    environment["VLM_SYSFS_ROOT"] = emptyRuntime_.Path();
    return Run(arguments, LoaderTest::FixtureRuntimeFolder("full"), std::move(environment));
  }

  // The child's working folder, where the default log file and relative log names are written.
  TestSupport::TempDir work_;
  TestSupport::TempDir emptyRuntime_;
  Platform::TcpListener streamListener_;
};

// expectedError is a fragment that must appear somewhere on standard error.
struct ParseErrorCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* expectedError;
};

class CertifierParseErrorTest : public CertifierEntryTest, public ::testing::WithParamInterface<ParseErrorCase> {};

// Parsing must fail with status 1, a usage summary and the case's message, and must never reach
// the runtime, whose loading error would otherwise appear.
TEST_P(CertifierParseErrorTest, RejectedBeforeAnyOutputOfItsOwn) {
  const ParseErrorCase& c = GetParam();
  const ProcessResult r = Run(c.arguments);
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("PARSE ERROR:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.expectedError), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Brief USAGE:"), std::string::npos);
  EXPECT_EQ(r.err.find("Unable to initialize LibVLM"), std::string::npos) << "the runtime is never reached";
}

// UseBreakerWithValue shows that the switch is removed from the arguments only in its bare form.
// DuplicatedPath shows that a second --path is a parse error, not a replacement.
INSTANTIATE_TEST_SUITE_P(
    Certifier, CertifierParseErrorTest,
    ::testing::Values(
        ParseErrorCase{"MissingPath", {}, "Required argument missing: path"},
        ParseErrorCase{"UnknownArgument", {"--path", "x", "--bogus"}, "--bogus"},
        ParseErrorCase{"NonIntegerLoadTime", {"--path", "x", "--load_time_ms", "abc"}, "load_time_ms"},
        ParseErrorCase{"NonIntegerMaxTimeToFrame", {"--path", "x", "--max_time_to_frame", "1.5s"}, "max_time_to_frame"},
        ParseErrorCase{"UseBreakerWithValue", {"--use_breaker=1", "--path", "x"}, "--use_breaker=1"},
        ParseErrorCase{"DuplicatedPath", {"--path", "x", "--path", "y"}, "path"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no runtime, standard output stays empty and standard error holds only the loading error.
TEST_F(CertifierEntryTest, WithoutARuntimeOnlyTheInitialiseErrorIsPrinted) {
  const ProcessResult r = Run({"--path", "x"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kNoRuntimeError);
}

// Getting the runtime error, not a parse error, shows that parsing accepted the remaining
// arguments, whether --use_breaker came first or was repeated.
TEST_F(CertifierEntryTest, UseBreakerIsTakenOutAnywhereAndAnyNumberOfTimes) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"--use_breaker", "--path", "x"}, {"--path", "x", "--use_breaker", "--use_breaker"}}) {
    const ProcessResult r = Run(arguments);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.err, kNoRuntimeError) << "TCLAP accepted the rest";
  }
}

// Help and version both exit with 0 and print to standard output. Help shows --path and the log
// file default, but not the switch that is removed before parsing.
TEST_F(CertifierEntryTest, HelpAndVersionExitWithZero) {
  const ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_NE(help.out.find("--path <string>"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Path of the log file. Default Certifier_Log.txt"), std::string::npos);
  EXPECT_EQ(help.out.find("use_breaker"), std::string::npos) << "the pre-filtered option is not listed";

  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_NE(version.out.find("version: 0.1"), std::string::npos) << version.out;
}

// The old content must be gone entirely: the file holds exactly what went to standard error.
TEST_F(CertifierEntryTest, LogSwitchWritesTheDefaultLogFileReplacingAnOldOne) {
  const std::string log = work_.Path() + "/Certifier_Log.txt";
  std::ofstream(log) << "from an earlier run\n";
  const ProcessResult r = Run({"--log", "--path", "x"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(ReadFile(log), kNoRuntimeError);
}

// --log_file alone only names the file; without --log no file is created under either name.
TEST_F(CertifierEntryTest, LogFileValueWithoutTheLogSwitchCreatesNoFile) {
  Run({"--log_file", "mine.txt", "--path", "x"});
  EXPECT_FALSE(std::filesystem::exists(work_.Path() + "/mine.txt"));
  EXPECT_FALSE(std::filesystem::exists(work_.Path() + "/Certifier_Log.txt"));
}

// -l is the short form of --log.
TEST_F(CertifierEntryTest, LogSwitchWithLogFileWritesThere) {
  Run({"-l", "--log_file", "mine.txt", "--path", "x"});
  EXPECT_EQ(ReadFile(work_.Path() + "/mine.txt"), kNoRuntimeError);
}

// With no display adapters the adapter check ends before it starts the application, so a run of
// that check alone completes without an application.
const char* const kNoAdapters = "INTERNAL ERROR: Could not enumerate display adapters.DXGI_ERROR -2005270526\n";

// The adapter check's internal error goes to standard error, yet the run ends with 0, because it
// stops before starting the application.
TEST_F(CertifierEntryTest, CompleteRunWithARuntimeExitsWithZero) {
  const ProcessResult r = RunWithoutApplication({"-v"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "Starting TestMismatchedAdapters\n");
  EXPECT_EQ(r.err, kNoAdapters);
}

// The runtime's version is asked for only when a report names it: a runtime whose answer cannot be
// read costs a run without --junit nothing.
TEST_F(CertifierEntryTest, RunWithoutReportNeverAsksForTheRuntimesVersion) {
  // The fixture runtime is told to return an unreadable version string; without --junit the run is
  // unchanged.
  const ProcessResult r = RunWithoutApplication({}, {{"FIXTURE_VERSION_STRING_UNREADABLE", "1"}});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out, "Starting TestMismatchedAdapters\n");
  EXPECT_EQ(r.err, kNoAdapters);
}

// Finding the INFO line at offset 0 checks that it is the first thing printed, before the test
// starts.
TEST_F(CertifierEntryTest, LoadTimeBelowMinusOneIsReplacedByZero) {
  const ProcessResult r = RunWithoutApplication({"--load_time_ms", "-2"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.find("INFO: Invalid load_time_ms argument. Setting it to 0.\n"), 0u) << r.out;
}

// -1 is accepted as it is: no INFO line.
TEST_F(CertifierEntryTest, LoadTimeOfMinusOneIsValid) {
  const ProcessResult r = RunWithoutApplication({"--load_time_ms", "-1"});
  EXPECT_EQ(r.exitStatus, 0) << r.err;
  EXPECT_EQ(r.out.find("Invalid load_time_ms"), std::string::npos);
}

// A single unknown name ends the run with status 1, even next to a valid one. The message lists
// every test in catalogue order.
TEST_F(CertifierEntryTest, UnknownTestNameListsTheCatalogue) {
  const ProcessResult r = Run({"--path", "x", "--test", "TestSdkVersion", "--test", "TestNothing"},
                              LoaderTest::FixtureRuntimeFolder("full"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "ERROR: There is no test named \"TestNothing\". The tests are: TestSdkVersion, TestVelmorDLLIncludes, "
            "TestMismatchedAdapters, TestLaunchIntoVR, TestSubmitFramesWhenVisible, TestSubmitFramesWhenNotVisible, "
            "TestResponseToRecenterRequest, TestAppShouldQuit, TestResponseToIadChanges, TestPropertyAccess, "
            "ErrorCaptureMode, TestResponseToDisplayLost.\n");
}

// The application path does not exist, so starting it fails. The system error code and its text
// follow, ending in "\r\n\n".
TEST_F(CertifierEntryTest, ApplicationThatCannotStartEndsTheRun) {
  const ProcessResult r =
      Run({"--path", work_.Path() + "/missing-app", "--test", "TestSdkVersion"}, LoaderTest::FixtureRuntimeFolder("full"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "Starting TestSdkVersion\n");
  EXPECT_EQ(r.err, "ERROR: Could not start the application.\nSystem Error Code: 2\nNo such file or directory\r\n\n");
}

// An early end whose report cannot be written says so, after the reason the run ended.
TEST_F(CertifierEntryTest, EarlyEndWhoseReportCannotBeWrittenSaysSo) {
  // /dev/full accepts the open but fails the write with "No space left on device". That error is
  // printed after the reason the run ended.
  const ProcessResult r = Run({"--path", work_.Path() + "/missing-app", "--test", "TestSdkVersion", "--junit", "/dev/full"},
                              LoaderTest::FixtureRuntimeFolder("full"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err,
            "ERROR: Could not start the application.\nSystem Error Code: 2\nNo such file or directory\r\n\n"
            "ERROR: Unable to write the JUnit report /dev/full: No space left on device\n");
}

// Only the prefix is fixed: rfind(..., 0) == 0 checks that the text starts with it, whatever code
// follows.
TEST_F(CertifierEntryTest, FailedExtensionBindingEndsTheRun) {
  const ProcessResult r = Run({"--path", "x"}, LoaderTest::FixtureRuntimeFolder("lookup-fails"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err.rfind("ERROR: Failed to initialize libVLM extensions\nVLM Error Code: ", 0), 0u) << r.err;
}

// The fixture's initialise returns 1. The text is the same as for a missing runtime.
TEST_F(CertifierEntryTest, RuntimeInitialiseFailureReportsTheRuntimesError) {
  const ProcessResult r = Run({"--path", "x"}, LoaderTest::FixtureRuntimeFolder("init-returns-1"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, kNoRuntimeError) << "the runtime was unloaded again, so its error is the unbound one";
}

// The run itself completes, but the fixture refuses to switch event output off, and that alone
// turns the status into 1.
TEST_F(CertifierEntryTest, FailingToSwitchEventOutputOffFailsShutdown) {
  const ProcessResult r = RunWithoutApplication({}, {{"FIXTURE_EVENT_OUTPUT_OFF_RESULT", "-7"}});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.err.find("ERROR: Failed to terminate realtime event output\nVLM Error Code: "), std::string::npos)
      << r.err;
}

// Here the fixture refuses to switch event output on, so the run ends before any test.
TEST_F(CertifierEntryTest, RefusedEventOutputEndsTheRun) {
  const ProcessResult r =
      Run({"--path", "x"}, LoaderTest::FixtureRuntimeFolder("full"), {{"FIXTURE_EVENT_OUTPUT_ON_RESULT", "-7"}});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err.rfind("ERROR: Failed to begin realtime event output\nVLM Error Code: ", 0), 0u) << r.err;
}

// Closing the fixture's listener leaves no one on the event port, so the certifier's connection
// fails.
TEST_F(CertifierEntryTest, UnreachableEventStreamEndsTheRun) {
  streamListener_.Close();
  const ProcessResult r = Run({"--path", "x"}, LoaderTest::FixtureRuntimeFolder("full"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.err, "ERROR: Failed to connect to remote listener\n");
}

// --- the options for CI jobs

const std::string kCatalogueList =
    "TestSdkVersion\nTestVelmorDLLIncludes\nTestMismatchedAdapters\nTestLaunchIntoVR\nTestSubmitFramesWhenVisible\n"
    "TestSubmitFramesWhenNotVisible\nTestResponseToRecenterRequest\nTestAppShouldQuit\nTestResponseToIadChanges\n"
    "TestPropertyAccess\nErrorCaptureMode\nTestResponseToDisplayLost\n";

// Every form lists the catalogue, one name per line, with status 0 and nothing on standard error.
// That includes the combined -vL and runs given a path and --log. The empty runtime folder would
// have printed the loading error if the runtime were touched. No log file is created, even with
// --log.
TEST_F(CertifierEntryTest, ListTestsNeedsNoPathAndTouchesNoRuntime) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"-L"}, {"--list_tests"}, {"-vL"}, {"--list_tests", "--path", "x", "--log"}}) {
    const ProcessResult r = Run(arguments);
    EXPECT_EQ(r.exitStatus, 0) << arguments[0];
    EXPECT_EQ(r.out, kCatalogueList) << arguments[0];
    EXPECT_EQ(r.err, "") << arguments[0];
  }
  EXPECT_FALSE(std::filesystem::exists(work_.Path() + "/Certifier_Log.txt"));
}

TEST_F(CertifierEntryTest, WithoutListTestsAMissingPathIsStillTheParseError) {
  // Switches other than --list_tests do not lift the need for --path: the parse error is the first
  // output, and standard output stays empty.
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"-v"}, {"--junit", "r.xml"}}) {
    const ProcessResult r = Run(arguments);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("PARSE ERROR:", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Required argument missing: path"), std::string::npos) << r.err;
  }
}

// expectedError may also contain "{dir}", which the test replaces with the working folder.
struct UnusableFileCase {
  const char* name;
  std::vector<std::string> arguments;  // "{dir}" stands for the working folder
  std::string expectedError;
};

class CertifierUnusableFileTest : public CertifierEntryTest, public ::testing::WithParamInterface<UnusableFileCase> {};

// Said at once, before the runtime is loaded, instead of a run whose log or report goes nowhere.
TEST_P(CertifierUnusableFileTest, ErrorAndStatusOneBeforeTheRuntime) {
  // In the expected text every "{dir}" is replaced wherever it occurs (5 is its length); in the
  // arguments only an argument that is exactly "{dir}" is. For example, LogIsAFolder passes the
  // working folder itself as the log file.
  std::vector<std::string> arguments = GetParam().arguments;
  std::string expected = GetParam().expectedError;
  for (std::string* text : {&expected}) {
    for (size_t at; (at = text->find("{dir}")) != std::string::npos;) text->replace(at, 5, work_.Path());
  }
  for (std::string& argument : arguments) {
    if (argument == "{dir}") argument = work_.Path();
  }
  // A loadable runtime is given, so the check must come before loading: any runtime output would
  // break the exact match on standard error.
  const ProcessResult r = Run(arguments, LoaderTest::FixtureRuntimeFolder("full"));
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, expected + "\n");
}

// The first two cases fail opening the log; the third fails opening the report before anything
// runs.
INSTANTIATE_TEST_SUITE_P(
    Certifier, CertifierUnusableFileTest,
    ::testing::Values(
        UnusableFileCase{"LogInMissingFolder",
                         {"-l", "--log_file", "/no/such/dir/log.txt", "--path", "x"},
                         "ERROR: Unable to open log file /no/such/dir/log.txt: No such file or directory"},
        UnusableFileCase{"LogIsAFolder",
                         {"--log", "--log_file", "{dir}", "--path", "x"},
                         "ERROR: Unable to open log file {dir}: Is a directory"},
        UnusableFileCase{"ReportInMissingFolder",
                         {"--junit", "/no/such/dir/report.xml", "--path", "x"},
                         "ERROR: Unable to open JUnit report file /no/such/dir/report.xml: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no runtime, a report is still written, and it passes the schema check. The two requested
// tests are both skipped, and one error names the early end.
TEST_F(CertifierEntryTest, RuntimeThatCannotBeBroughtUpStillGetsAReportWithTheReason) {
  const std::string report = work_.Path() + "/report.xml";
  const ProcessResult r =
      Run({"--path", "x", "--junit", report, "--test", "TestSdkVersion", "--test", "ErrorCaptureMode"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kNoRuntimeError) << "the report changes nothing on the console";

  EXPECT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 2, .failures = 0, .errors = 1, .skipped = 2}));
  EXPECT_EQ(JUnitCheck::Names(*suite), (std::vector<std::string>{"TestSdkVersion", "ErrorCaptureMode"}));
  // The early-end reason is the console text with its inner newlines turned into spaces and the
  // final newline dropped: "...Error String: \n" becomes "...Error String: ".
  EXPECT_EQ(suite->properties.at("ended_early"),
            "ERROR: Unable to initialize LibVLM VLM Error Code: -1004 Error String: ");
  EXPECT_EQ(suite->properties.at("path"), "x");
  // The options property holds the arguments as given, joined by single spaces.
  EXPECT_EQ(suite->properties.at("options"),
            "--path x --junit " + report + " --test TestSdkVersion --test ErrorCaptureMode");
  EXPECT_EQ(suite->err, kNoRuntimeError);
}

// The same run is made without and then with a report. The console output must match exactly, and
// exit_nonzero_on_failure still gives 0, because a skipped test is not a failure.
TEST_F(CertifierEntryTest, TestWithoutAVerdictIsSkippedWithItsErrorAndTheConsoleIsUnchanged) {
  const std::string report = work_.Path() + "/report.xml";
  const ProcessResult plain = RunWithoutApplication({});
  const ProcessResult r = RunWithoutApplication({"--junit", report, "--exit_nonzero_on_failure"});
  EXPECT_EQ(r.exitStatus, 0) << "nothing failed";
  EXPECT_EQ(r.out, plain.out);
  EXPECT_EQ(r.err, plain.err);

  EXPECT_EQ(JUnitCheck::SchemaErrors(report), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(report);
  ASSERT_TRUE(suite.has_value());
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 1, .failures = 0, .errors = 0, .skipped = 1}));
  EXPECT_EQ(suite->properties.at("runtime_version"), "fixture:full");
  EXPECT_EQ(suite->properties.at("certifier_version"), "0.1");
  ASSERT_EQ(suite->cases.size(), 1u);
  EXPECT_EQ(suite->cases[0].name, "TestMismatchedAdapters");
  EXPECT_EQ(suite->cases[0].outcome, "skipped");
  // The skip message is the error line without its trailing newline; the case's own out and err
  // hold what the console showed during the test.
  EXPECT_EQ(suite->cases[0].message, "INTERNAL ERROR: Could not enumerate display adapters.DXGI_ERROR -2005270526");
  EXPECT_EQ(suite->cases[0].out, "Starting TestMismatchedAdapters\n");
  EXPECT_EQ(suite->cases[0].err, kNoAdapters);
}

}  // namespace
