/*
 * Runs the test client program with the given steps in TestSupport's runtime environment. It
 * returns the exit status and output, and takes the pid from the last "pid=" line, or 0 when there
 * is none.
 */
#include "tests/sim/test_client_run.h"

#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/sim_runtime.h"

namespace SimTest {

ClientRun RunTestClient(const std::vector<std::string>& steps, int timeoutMs) {
  TestSupport::ProcessOptions options;
  options.timeoutMs = timeoutMs;
  options.environment = TestSupport::RuntimeEnvironment();
  const TestSupport::ProcessResult result = TestSupport::RunProcess(SIM_TEST_CLIENT, steps, options);
  ClientRun run;
  run.exitStatus = result.exitStatus;
  run.out = result.out;
  run.err = result.err;
  std::istringstream lines(result.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("pid=", 0) == 0) run.pid = std::stoull(line.substr(4));
  }
  return run;
}

}  // namespace SimTest
