/*
 * Builds what the end-to-end tests need to run Certifier against the simulated runtime: ready-made
 * setups and option sets, the command line made from the options, and the environment the runtime
 * and the sample application read. SimulatedRuntime::Start keeps its setup so that Environment can
 * later add the application's fault switches, so Start comes before Environment, RunCertifier or
 * StartCertifier. RunCertifier picks the scaled-timing build and its timing variable together from
 * one option. StartCertifier always uses the real-time build, with a terminal as standard input.
 */
#include "tests/certifier_e2e/certifier_run.h"

namespace CertifierE2E {

// Only COM3 gets a box, and adapters keeps its default of "two", so this is the set-up of a normal
// run.
RuntimeSetup WithBreakerBox(const std::string& appFaults) {
  RuntimeSetup setup;
  setup.serviceSwitches = {"--breaker-box=3"};
  setup.appFaults = appFaults;
  return setup;
}

CertifierOptions OnlyTests(std::vector<std::string> tests, std::vector<std::string> extraArguments) {
  CertifierOptions options;
  options.tests = std::move(tests);
  options.extraArguments = std::move(extraArguments);
  return options;
}

bool SimulatedRuntime::Start(const RuntimeSetup& setup) {
  setup_ = setup;
  std::vector<std::string> switches = setup.serviceSwitches;
  // Appended after the caller's switches, so every start passes exactly one --adapters switch
  // whatever the setup holds.
  switches.push_back("--adapters=" + setup.adapters);  // taken by sim-runtime, not the service
  return service_.Start(switches);
}

TestSupport::EnvironmentChanges SimulatedRuntime::Environment() const {
  TestSupport::EnvironmentChanges environment = service_.Environment();
  // An empty fault list is passed as no value rather than as an empty string.
  environment["VLM_SAMPLE_APP_FAULTS"] =
      setup_.appFaults.empty() ? std::nullopt : std::optional<std::string>(setup_.appFaults);
  // The run folder's name has capitals, so a local runtime copy there shows that Certifier
  // compares library paths in lower case.
  environment["VLM_SAMPLE_APP_COPY_DIR"] = RunDir();
  // Always given no value, whatever this process's own environment holds.
  environment["VLM_SAMPLE_APP_VERBOSE"] = std::nullopt;
  return environment;
}

std::vector<std::string> CertifierArguments(const CertifierOptions& options) {
  // Arguments come in a fixed order: --path, the switches, one --test pair per test, then the
  // extra arguments. For example, OnlyTests({"A", "B"}, {"-v"}) gives --path <sample app>
  // --use_breaker --load_time_ms 0 --test A --test B -v.
  std::vector<std::string> arguments = {"--path", options.path.empty() ? SampleAppPath() : options.path};
  if (options.useBreaker) arguments.push_back("--use_breaker");
  // The test is whether a value is present, not whether it is non-zero, so the default 0 still
  // writes "--load_time_ms 0"; only nullopt leaves the switch out.
  if (options.loadTimeMs) arguments.insert(arguments.end(), {"--load_time_ms", std::to_string(*options.loadTimeMs)});
  for (const std::string& test : options.tests) arguments.insert(arguments.end(), {"--test", test});
  arguments.insert(arguments.end(), options.extraArguments.begin(), options.extraArguments.end());
  return arguments;
}

TestSupport::ProcessResult RunCertifier(const SimulatedRuntime& runtime, const CertifierOptions& options,
                                        int timeoutMs) {
  TestSupport::ProcessOptions process;
  process.environment = runtime.Environment();
  // The same flag picks both the variable and the scaled build below, so the variable never goes
  // to the real-time build.
  if (options.scaledTiming) process.environment[kTimingScaleVariable] = kTenthOfTheTime;
  process.workingFolder = runtime.RunDir();
  process.timeoutMs = timeoutMs;
  process.streams = options.streams;
  return TestSupport::RunProcess(options.scaledTiming ? CERTIFIER_SCALED_TIMING_PATH : CERTIFIER_PATH,
                                 CertifierArguments(options), process);
}

bool StartCertifier(TestSupport::ChildProcess& process, const SimulatedRuntime& runtime,
                    const CertifierOptions& options) {
  // Unlike RunCertifier, no working folder or timeout is set here; the caller drives and ends the
  // process.
  return process.Start(CERTIFIER_PATH, CertifierArguments(options),
                       {.environment = runtime.Environment(), .streams = TestSupport::Streams::TerminalInput});
}

std::string SampleAppPath() { return SAMPLE_APP_PATH; }

std::string CertifierPath() { return CERTIFIER_PATH; }

std::string ScaledTimingCertifierPath() { return CERTIFIER_SCALED_TIMING_PATH; }

std::string Transcript(const TestSupport::ProcessResult& result) {
  // "(timed out)" appears only when the process was stopped at its limit, so a status of a stopped
  // run is not read as Certifier's own.
  return "exit status " + std::to_string(result.exitStatus) + (result.timedOut ? " (timed out)" : "") +
         "\n--- standard output ---\n" + result.out + "--- standard error ---\n" + result.err;
}

}  // namespace CertifierE2E
