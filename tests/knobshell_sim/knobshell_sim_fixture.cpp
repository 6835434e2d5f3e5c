/*
 * Helpers for tests that run knobshell, the sample application and a property probe against a
 * service started for each test. Each helper builds an environment from the runtime's, runs the
 * program through TestSupport's process helpers, and turns its output into values that a test
 * compares. A failed probe or an unreachable debug endpoint is recorded with ADD_FAILURE and gives
 * an empty result, so the test still reaches its own checks.
 */
#include "tests/knobshell_sim/knobshell_sim_fixture.h"

#include <sstream>

#include "tests/support/debug_client.h"

namespace KnobshellSim {

Environment RuntimeEnvironment(const std::string& libraryDir) {
  Environment environment = TestSupport::RuntimeEnvironment();
  // Removed, not emptied, so the child does not inherit it; a non-empty libraryDir gets a trailing
  // slash, so "/tmp/x" gives "/tmp/x/".
  environment["LD_LIBRARY_PATH"] = std::nullopt;
  if (!libraryDir.empty()) environment["LIBVLM_DLL_DIR"] = libraryDir + "/";
  return environment;
}

TestSupport::ProcessResult RunShell(const std::vector<std::string>& arguments, const std::string& input,
                                    const Environment& environment, int timeoutMs) {
  TestSupport::ProcessOptions options;
  options.environment = environment;
  options.input = input;
  options.timeoutMs = timeoutMs;
  return TestSupport::RunProcess(KNOBSHELL_PATH, arguments, options);
}

std::map<std::string, std::string> ReadProperties(const std::vector<std::string>& requests) {
  TestSupport::ProcessOptions options;
  options.environment = RuntimeEnvironment();
  options.timeoutMs = 10000;
  const TestSupport::ProcessResult result = TestSupport::RunProcess(PROPERTY_PROBE_PATH, requests, options);
  std::map<std::string, std::string> values;
  // A nonzero exit status gives no values at all, even when some lines were printed.
  if (result.exitStatus != 0) {
    ADD_FAILURE() << "the property probe failed (" << result.exitStatus << "): " << result.err;
    return values;
  }
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first '=', so "a=b=c" gives a -> "b=c"; lines without '=' are skipped, and a
    // repeated name keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

std::vector<float> Floats(const std::string& printed) {
  std::vector<float> numbers;
  // Reads whitespace-separated floats until the first word that does not parse, so "1.5 2 x 3"
  // gives {1.5, 2}.
  std::istringstream words(printed);
  float number = 0;
  while (words >> number) numbers.push_back(number);
  return numbers;
}

std::string AskService(const std::string& command, int64_t& status) {
  TestSupport::DebugClient client;
  if (!client.Connect()) {
    ADD_FAILURE() << "the debug-command endpoint did not answer";
    status = -1;
    return {};
  }
  // The endpoint runs commands only for a client in debug mode, as the shell's is.
  if (const int64_t mode = client.SetDbgMode(); mode != 0) {
    // A nonzero answer is recorded as a failure, but the command is still run.
    ADD_FAILURE() << "SetDbgMode answered " << mode;
  }
  return client.Run(command, status);
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Each search restarts one byte after the last match, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

void ServiceTest::StartApplication(TestSupport::ChildProcess& app) {
  Environment environment = RuntimeEnvironment();
  environment["VLM_SAMPLE_APP_VERBOSE"] = "1";  // it says when its session is up
  ASSERT_TRUE(app.Start(SAMPLE_APP_PATH, {}, {.environment = environment}));
  // ASSERT returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // the test.
  ASSERT_TRUE(app.WaitForOutput("session created", 30000)) << app.Output() << app.Errors();
}

std::string ServiceTest::WriteFile(const std::string& name, const std::string& content) {
  // Returns the file's full path in the scratch folder, for use as a shell argument such as -f.
  const std::string path = work_ / name;
  TestSupport::WriteFile(path, content);
  return path;
}

}  // namespace KnobshellSim
