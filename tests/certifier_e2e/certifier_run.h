#pragma once

// Certifier run as a program against the simulated runtime: vlm-service started through
// scripts/sim-runtime in a run folder of its own (in the test's own network namespace), the
// installed runtime's environment, the sample application with its fault switches, and Certifier
// either run to its end or driven through a pseudo-terminal that plays the operator.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sim_runtime.h"

namespace CertifierE2E {

// The twelve tests in the order every run makes them.
inline constexpr std::array<const char*, 12> kCatalogue = {"TestSdkVersion",
                                                           "TestVelmorDLLIncludes",
                                                           "TestMismatchedAdapters",
                                                           "TestLaunchIntoVR",
                                                           "TestSubmitFramesWhenVisible",
                                                           "TestSubmitFramesWhenNotVisible",
                                                           "TestResponseToRecenterRequest",
                                                           "TestAppShouldQuit",
                                                           "TestResponseToIadChanges",
                                                           "TestPropertyAccess",
                                                           "ErrorCaptureMode",
                                                           "TestResponseToDisplayLost"};

// What the adapter test prints instead of running on a machine with one display adapter.
inline constexpr const char* kOneAdapterNotice =
    "This test can only be run on machines with at least two display adapters. Please plug in the Naviro into a "
    "different display adapter in which the monitor is not plugged into.";

// Generous limits: a whole catalogue takes about three minutes, a single test up to 40 s, plus 30 s
// for each forced quit.
inline constexpr int kWholeCatalogueLimitMs = 540000;
inline constexpr int kShortRunLimitMs = 170000;

struct RuntimeSetup {
  std::vector<std::string> serviceSwitches;  // vlm-service's own, e.g. "--breaker-box=3"
  std::string adapters = "two";              // the stand-in display adapters: "two" or "one"
  std::string appFaults;                     // VLM_SAMPLE_APP_FAULTS; empty: the well-behaved application
};

// The set-up of a normal run: a breaker box on COM3, two display adapters, the application with
// the given fault switches.
RuntimeSetup WithBreakerBox(const std::string& appFaults = "");

// The simulated runtime of a run and the environment of the programs that use it; the service is
// stopped (and its log checked for a clean end) on destruction.
class SimulatedRuntime {
 public:
  bool Start(const RuntimeSetup& setup);
  // The runtime's (the installed runtime, the stand-in adapters, the breaker boxes' folder) and the
  // sample application's switches, on top of this process's environment.
  TestSupport::EnvironmentChanges Environment() const;
  const std::string& RunDir() const { return service_.RunDir(); }
  std::string ServiceLog() const { return service_.Log(); }

 private:
  RuntimeSetup setup_;
  TestSupport::SimRuntime service_;
};

struct CertifierOptions {
  std::string path;                         // --path; empty: the sample application
  std::vector<std::string> tests;           // --test, each; none: the whole catalogue
  bool useBreaker = true;                   // --use_breaker
  std::optional<int> loadTimeMs = 0;        // --load_time_ms; nullopt: interactive
  std::vector<std::string> extraArguments;  // e.g. "-v"
  bool scaledTiming = false;  // the test build with a tenth of the limits (ScaledTimingCertifierPath)
  TestSupport::Streams streams = TestSupport::Streams::Pipes;  // RunCertifier's
};

// --use_breaker --load_time_ms 0 and the named tests.
CertifierOptions OnlyTests(std::vector<std::string> tests, std::vector<std::string> extraArguments = {});

std::vector<std::string> CertifierArguments(const CertifierOptions& options);

// Runs Certifier in the run folder to its end.
TestSupport::ProcessResult RunCertifier(const SimulatedRuntime& runtime, const CertifierOptions& options,
                                        int timeoutMs = kShortRunLimitMs);

// Starts Certifier with its standard input on a pseudo-terminal (the operator's keyboard) and its
// outputs on pipes.
bool StartCertifier(TestSupport::ChildProcess& process, const SimulatedRuntime& runtime,
                    const CertifierOptions& options);

std::string SampleAppPath();
std::string CertifierPath();

// The test build of Certifier whose limits follow VLM_TIMING_SCALE, and that variable for a run
// whose limits (start-up, quit, windows) are a tenth of the real ones. For cases that only wait
// out a limit; every limit keeps at least one case at real time.
std::string ScaledTimingCertifierPath();
inline constexpr const char* kTimingScaleVariable = "VLM_TIMING_SCALE";
inline constexpr const char* kTenthOfTheTime = "0.1";

// Everything a failed expectation should show.
std::string Transcript(const TestSupport::ProcessResult& result);

}  // namespace CertifierE2E
