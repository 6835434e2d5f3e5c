// One misbehaviour of the sample application at a time: the test that checks for it fails with its
// own error lines, on the stream they belong to, and a well-behaved neighbour in the same run
// still passes. Each case runs only the tests it names (catalogue order), with a breaker box and
// no load wait, like the whole-catalogue run.

#include <gtest/gtest.h>

#include <set>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"

namespace CertifierE2E {
namespace {

enum class Stream { Out, Err };

struct ExpectedLines {
  Stream stream;
  // Whole consecutive lines; "{n}" stands for a number, "{copy}" for the run folder and
  // "{runtime}" for the installed runtime's folder (both in lower case, as Certifier prints paths).
  std::string block;
};

// A number printed between a line's beginning and its end, and the range it must lie in.
struct NumberRange {
  std::string prefix;
  std::string suffix;
  double atLeast;
  double atMost;
};

struct FaultCase {
  const char* name = "";
  const char* faults = "";  // VLM_SAMPLE_APP_FAULTS
  std::vector<std::string> serviceSwitches;  // vlm-service's, for a misbehaving runtime
  std::vector<std::string> tests;
  std::vector<std::string> extraArguments;
  std::vector<ExpectedLines> lines;
  std::vector<std::string> absent;                         // in neither stream
  std::vector<NumberRange> numbers;                        // on standard output
  std::vector<std::pair<std::string, size_t>> lineCounts;  // standard output's lines, exactly so often
  std::vector<std::string> summary;
  int exitStatus = 0;
  bool scaledTiming = false;

  // The tests to run, in catalogue order, each with the verdict the summary must give it.
  FaultCase& Runs(const std::vector<std::pair<std::string, bool>>& verdicts) {
    for (const auto& [test, passed] : verdicts) {
      tests.push_back(test);
      summary.push_back(test + (passed ? ": Passed" : ": Failed"));
    }
    return *this;
  }
  FaultCase& Service(std::string serviceSwitch) {
    serviceSwitches.push_back(std::move(serviceSwitch));
    return *this;
  }
  // The case only waits out limits and windows another case or the whole catalogue keeps at real
  // time: it runs with a tenth of them.
  FaultCase& ScaledTiming() {
    scaledTiming = true;
    return *this;
  }
  FaultCase& Verbose() {
    extraArguments.push_back("-v");
    return *this;
  }
  FaultCase& Out(std::string block) {
    lines.push_back({Stream::Out, std::move(block)});
    return *this;
  }
  FaultCase& Err(std::string block) {
    lines.push_back({Stream::Err, std::move(block)});
    return *this;
  }
  FaultCase& Absent(std::string text) {
    absent.push_back(std::move(text));
    return *this;
  }
  FaultCase& Number(std::string prefix, std::string suffix, double atLeast, double atMost) {
    numbers.push_back({std::move(prefix), std::move(suffix), atLeast, atMost});
    return *this;
  }
  FaultCase& LineCount(std::string line, size_t count) {
    lineCounts.emplace_back(std::move(line), count);
    return *this;
  }
};

FaultCase Case(const char* name, const char* faults) {
  FaultCase c;
  c.name = name;
  c.faults = faults;
  return c;
}

constexpr const char* kDllIncludes = "TestVelmorDLLIncludes";
constexpr const char* kRecenter = "TestResponseToRecenterRequest";

std::string Expand(std::string block, const SimulatedRuntime& runtime) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"{copy}", Lower(runtime.RunDir())},
      {"{runtime}", Lower(TestSupport::InstalledRuntimeDir() + "/Velmor/Support/velmor-runtime")}};
  for (const auto& [name, value] : names) {
    for (size_t at = block.find(name); at != std::string::npos; at = block.find(name, at + value.size())) {
      block.replace(at, name.size(), value);
    }
  }
  return block;
}

// Names the case when GoogleTest shows a failed one.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name << " (" << c.faults << ")"; }

class CertifierFaultSwitchTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CertifierFaultSwitchTest, TargetFailsWithItsOwnLinesNeighbourPasses) {
  const FaultCase& c = GetParam();
  SimulatedRuntime runtime;
  RuntimeSetup setup = WithBreakerBox(c.faults);
  setup.serviceSwitches.insert(setup.serviceSwitches.end(), c.serviceSwitches.begin(), c.serviceSwitches.end());
  ASSERT_TRUE(runtime.Start(setup));
  CertifierOptions options = OnlyTests(c.tests, c.extraArguments);
  options.scaledTiming = c.scaledTiming;
  const TestSupport::ProcessResult run = RunCertifier(runtime, options);
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, c.exitStatus) << transcript;
  EXPECT_EQ(SummaryOf(run.out), c.summary) << transcript;
  for (const ExpectedLines& expected : c.lines) {
    const std::string block = Expand(expected.block, runtime);
    EXPECT_TRUE(HasLines(expected.stream == Stream::Out ? run.out : run.err, block))
        << "expected on standard " << (expected.stream == Stream::Out ? "output" : "error") << ":\n"
        << block << "\n"
        << transcript;
  }
  // Neither Certifier nor the application (whose standard error is Certifier's) reported a fault
  // of its own in a sanitizer build.
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << transcript;
  EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << transcript;
  for (const std::string& text : c.absent) {
    EXPECT_EQ(run.out.find(text), std::string::npos) << "unexpected: " << text << "\n" << transcript;
    EXPECT_EQ(run.err.find(text), std::string::npos) << "unexpected: " << text << "\n" << transcript;
  }
  for (const NumberRange& range : c.numbers) {
    const double value = NumberAfter(run.out, range.prefix, range.suffix);
    EXPECT_GE(value, range.atLeast) << range.prefix << "\n" << transcript;
    EXPECT_LE(value, range.atMost) << range.prefix << "\n" << transcript;
  }
  for (const auto& [line, count] : c.lineCounts) {
    EXPECT_EQ(CountLine(run.out, line), count) << line << "\n" << transcript;
  }
}

constexpr bool kPasses = true;
constexpr bool kFails = false;

const std::vector<FaultCase> kFaultCases = {
    Case("OldSdk", "old-sdk")
        .Runs({{"TestSdkVersion", kFails}, {kDllIncludes, kPasses}})
        .Out("INFO: SDK version requested 1.0")
        .Out("ERROR: The application is built against an older SDK version")
        .Absent("Please verify that the SDK version"),
    Case("LocalRuntimeCopy", "local-runtime-copy")
        .Runs({{kDllIncludes, kFails}, {"TestLaunchIntoVR", kPasses}})
        .Err("ERROR: The application is not using Velmor Runtime DLLs.\n"
             "The application loads libvlmrt64_1 from {copy}/vlm-sample-app-runtime.{n}/libvlmrt64_1.so\n"
             "It should load it from {runtime}/libvlmrt64_1.so"),
    Case("NoFrames", "no-frames")
        .Runs({{kDllIncludes, kPasses}, {"TestMismatchedAdapters", kFails}})
        .ScaledTiming()
        .Err("ERROR: The application is not submitting frames"),
    Case("LateFirstFrame", "late-first-frame=5000")
        .Runs({{kDllIncludes, kPasses}, {"TestLaunchIntoVR", kFails}})
        .Err("ERROR: The application took too long to submit the first frame.")
        .Absent("non head-locked")
        .Number("INFO: Time taken to submit the first frame: ", " seconds", 5.0, 8.0),
    Case("HeadLockedFirstFrame", "head-locked-first-frame")
        .Runs({{kDllIncludes, kPasses}, {"TestLaunchIntoVR", kFails}})
        .ScaledTiming()
        .Err("ERROR: The application did not submit a non head-locked layer in the first vlm_SubmitFrame call")
        .Absent("took too long"),
    Case("NoCommits", "no-commits")
        .Runs({{"TestSubmitFramesWhenVisible", kFails}, {kRecenter, kPasses}})
        .ScaledTiming()
        .Out("INFO: Number of texture swap chains committed when visible 0")
        .Err("ERROR: The application did not commit any texture swap chains"),
    Case("CommitWhenNotVisible", "commit-when-not-visible")
        .Runs({{"TestSubmitFramesWhenNotVisible", kFails}, {kRecenter, kPasses}})
        .ScaledTiming()
        .Err("ERROR: Committed a texture swap chain (called vlm_CommitTextureSwapChain) when application not visible")
        .Number("INFO: Number of texture swap chains committed when not visible ", "", 1, 1e9),
    Case("IgnoreRecenter", "ignore-recenter")
        .Runs({{kRecenter, kFails}, {"TestAppShouldQuit", kPasses}})
        .Err("ERROR: Failed to receive a call for vlm_RecenterTrackingOrigin or vlm_ClearShouldRecenterFlag within 1 "
             "second of recentering request")
        .Absent("successfully handled the recentering request"),
    Case("IgnoreQuit", "ignore-quit")
        .Runs({{kRecenter, kPasses}, {"TestAppShouldQuit", kFails}})
        .Err("ERROR: Failed to receive a call for vlm_Destroy on attempt to quit in 30 seconds"),
    Case("RareRenderDesc", "rare-render-desc")
        .Runs({{kRecenter, kPasses}, {"TestResponseToIadChanges", kFails}})
        .Verbose()
        .Out("INFO: vlm_GetRenderDesc call frequency for left eye {n}.{n}\n"
             "INFO: vlm_GetRenderDesc call frequency for right eye {n}.{n}")
        .Err("ERROR: The application is not calling vlm_GetRenderDesc at least once in 500ms")
        .Number("INFO: vlm_GetRenderDesc call frequency for left eye ", "", 0.0005, 0.0015),
    Case("OneEye", "one-eye")
        .Runs({{kRecenter, kPasses}, {"TestResponseToIadChanges", kFails}})
        .Verbose()
        .Out("INFO: vlm_GetRenderDesc call frequency for right eye 0.000000")
        .Err("ERROR: The application is not calling vlm_GetRenderDesc at least once in 500ms")
        .Number("INFO: vlm_GetRenderDesc call frequency for left eye ", "", 0.002, 1.0),
    Case("StaticRenderPose", "static-render-pose")
        .Runs({{kRecenter, kPasses}, {"TestResponseToIadChanges", kFails}})
        .ScaledTiming()
        .Out("INFO: The application is calling vlm_GetRenderDesc at least once in 500ms")
        .Err("ERROR: The RenderPose in the layer structure passed in vlm_SubmitFrame did not change on change in "
             "Inter Axial Distance (IAD)")
        .Absent("handling changes in Inter Axial Distance (IAD) correctly"),
    // The recenter test runs first and passes; what it saw read still counts later.
    Case("ReadProhibitedProperty", "read-property=IPD")
        .Runs({{kRecenter, kPasses}, {"TestPropertyAccess", kFails}})
        .ScaledTiming()
        .Err("ERROR: The application is accessing the following prohibited properties -\nIPD\n\n")
        .Absent("Cannot determine if using the property IPD is allowed"),
    Case("RuntimeErrors", "runtime-errors")
        .Runs({{kRecenter, kPasses}, {"ErrorCaptureMode", kFails}})
        .ScaledTiming()
        .Out("ERROR: Error Code -1006\nvlm_GetSessionStatus: invalid session handle")
        .Out("ERROR: Error Code -1005\nvlm_GetRenderDesc: invalid eye")
        .Absent("INFO: No errors received."),
    Case("CrashAfter", "crash-after=8000")
        .Runs({{kDllIncludes, kPasses}, {"TestSubmitFramesWhenVisible", kFails}})
        .Err("ERROR: Application crashed with exit code 134")
        .Absent("INFO: Number of texture swap chains committed"),
    Case("ExitAfter", "exit-after=8000")
        .Runs({{kDllIncludes, kPasses}, {"TestSubmitFramesWhenVisible", kFails}})
        .Verbose()
        .Out("INFO: Application quit with exit code 0")
        .Absent("crashed")
        .Absent("INFO: Number of texture swap chains committed"),
    Case("SubmitWhileDisplayLost", "submit-while-display-lost")
        .Runs({{kRecenter, kPasses}, {"TestResponseToDisplayLost", kFails}})
        .Out("INFO: HDMI cable unplugged recorded.")
        .Absent("INFO: Number of frames submitted after recovering")
        .Number("INFO: Num display lost errors ", "", 11, 1e9),
    // Quitting cleanly while the display is gone is an accepted answer: the test passes at once.
    Case("QuitOnDisplayLost", "quit-on-display-lost")
        .Runs({{"TestResponseToDisplayLost", kPasses}})
        .Verbose()
        .Out("INFO: Application quit with exit code 0")
        .Absent("INFO: Num display lost errors"),
    Case("NoFramesAfterDisplayLost", "no-frames-after-display-lost")
        .Runs({{kRecenter, kPasses}, {"TestResponseToDisplayLost", kFails}})
        .ScaledTiming()
        .Out("INFO: Number of frames submitted after recovering from display lost 0")
        .Err("ERROR: The application did not submit frames after recovering from display lost"),
    // Only the clean-up notices it: the test itself passes.
    // The 30 s quit leaves the stream unread; what it loses then is not the test's.
    Case("IgnoreSigterm", "ignore-sigterm")
        .Runs({{kDllIncludes, kPasses}})
        .Err("ERROR: Could not quit application gracefully in 30 seconds, force quitting")
        .Absent("events were lost"),
    // The second process's session is never the one watched: one accepted session per test.
    Case("SecondSessionProcess", "second-session-process")
        .Runs({{kDllIncludes, kPasses}, {"TestMismatchedAdapters", kPasses}, {"TestLaunchIntoVR", kPasses}})
        .ScaledTiming()
        .Verbose()
        .Absent("ERROR")
        .LineCount("INFO: Session Created", 3),
    // An application that ends while it starts up is reported at once, with how it ended.
    Case("CrashDuringStartUp", "crash-after=500")
        .Runs({{"TestSdkVersion", kFails}})
        .Out("INFO: The application was ended by signal 6 (Aborted) while starting")
        .Err("ERROR: Failed to launch the app"),
    Case("ExitDuringStartUp", "exit-after=500")
        .Runs({{"TestSdkVersion", kFails}})
        .Out("INFO: The application ended with exit status 0 while starting")
        .Err("ERROR: Failed to launch the app"),
    // A runtime that never reports the session's end: the clean exit is printed once, not at
    // every poll of the 30 s wait.
    Case("SilentSessionEnd", "")
        .Service("--silent-session-end")
        .Runs({{"TestAppShouldQuit", kFails}})
        .ScaledTiming()  // IgnoreQuit keeps the 30 s
        .Verbose()
        .Err("ERROR: Failed to receive a call for vlm_Destroy on attempt to quit in 30 seconds")
        .LineCount("INFO: Application quit with exit code 0", 1),
    // A framework that also pushes every location change: each test dismisses its one
    // health-and-safety screen once and answers no prompt that is gone.
    Case("PushedLocationUpdates", "")
        .Service("--push-location-updates")
        .Runs({{kDllIncludes, kPasses}, {"TestLaunchIntoVR", kPasses}, {kRecenter, kPasses}})
        .Absent("ERROR")
        .LineCount("INFO: Dismissing the health and safety warning", 3),
    // A framework that takes every request and never answers: each request gives up after its
    // limit with its own line, and the run goes on to its verdict instead of waiting for ever.
    Case("HungFramework", "")
        .Service("--hung-framework")
        .Runs({{"TestSdkVersion", kFails}})
        .Err("ERROR: Response from HUB was not received before timeout (30 seconds)")
        .Err("ERROR: Failed to launch the app"),
    // What the application names is printed with its control bytes escaped: nothing it sends can
    // steer the operator's terminal or start a line of its own.
    Case("HostileStrings", "hostile-strings")
        .Runs({{"TestSdkVersion", kPasses}, {"TestPropertyAccess", kFails}})
        .ScaledTiming()
        .Out("INFO: Engine Identification -\n"
             "\tEngineName: Evil\\x1B]0;t\\x07\\x1B[2J\\x0Dfake\n"
             "\tEnginePluginName: vlm-sample-app\\xC2\\x9B31m\n"
             "\tEnginePluginVersion: 1.0.0\n"
             "\tEngineVersion: 1.13.0\\x1B[31m\n")
        .Err("ERROR: The application is accessing the following prohibited properties -\n"
             "Hostile\\x1B]0;retitled\\x07\\x1B[2J\n")
        .Absent("\x1b")
        .Absent("\r"),
    // What the application started ends with it: nothing holds Certifier's outputs open after the
    // run (the run would not end here otherwise).
    Case("LeaveChild", "leave-child")
        .Runs({{kDllIncludes, kPasses}, {"TestLaunchIntoVR", kPasses}})
        .Absent("ERROR"),
    // A framework that floods every answer with unrelated messages: the run goes on as usual, and
    // messages no lookup wants are not worth a line, however many.
    Case("FrameworkFlood", "")
        .Service("--framework-flood=100:16384")
        .Runs({{kDllIncludes, kPasses}})
        .ScaledTiming()
        .Verbose()
        .Absent("dropped unread")
        .Absent("ERROR"),
};

INSTANTIATE_TEST_SUITE_P(Certifier, CertifierFaultSwitchTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The switch names the sample application lists under "Faults:" in its --help text.
std::set<std::string> SampleAppFaultSwitches() {
  const TestSupport::ProcessResult help = TestSupport::RunProcess(SampleAppPath(), {"--help"});
  std::set<std::string> names;
  bool inFaults = false;
  for (const std::string& line : Lines(help.out)) {
    if (line == "Faults:") {
      inFaults = true;
    } else if (inFaults && line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ') {
      names.insert(line.substr(2, line.find_first_of("=[", 2) - 2));
    } else if (inFaults && !line.empty() && line[0] != ' ') {
      inFaults = false;
    }
  }
  return names;
}

TEST(CertifierFaultSwitchTable, EverySwitchOfTheSampleApplicationHasACase) {
  std::set<std::string> covered;
  for (const FaultCase& c : kFaultCases) {
    const std::string faults = c.faults;
    if (!faults.empty()) covered.insert(faults.substr(0, faults.find('=')));  // empty: a runtime case
  }
  const std::set<std::string> switches = SampleAppFaultSwitches();
  ASSERT_FALSE(switches.empty()) << "the help text's fault list was not read";
  EXPECT_EQ(covered, switches);
}

}  // namespace
}  // namespace CertifierE2E
