/*
 * Locates the installed simulated runtime through the build-set VLM_SIM_INSTALLED path, builds the
 * environment a program needs to use it, and drives one vlm-service per SimRuntime through the
 * VLM_SIM_SCRIPT script. Start remembers the "--adapters=" switch so that Environment later points
 * VLM_SYSFS_ROOT at the same adapter tree the service was given. Stop clears the started flag
 * before it does anything else, and the destructor calls it only while that flag is set, so a
 * running service is stopped and judged once.
 */
#include "tests/support/sim_runtime.h"

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"

namespace TestSupport {

std::string InstalledRuntimeDir() { return VLM_SIM_INSTALLED; }

std::string InstalledLibrary() { return InstalledRuntimeDir() + "/Velmor/Support/velmor-runtime/LibVLMRT64_1.so"; }

EnvironmentChanges RuntimeEnvironment(const std::string& adapters) {
  const std::string dir = InstalledRuntimeDir();
  // Only "one" selects the one-adapter tree; "two" and any other text select two-adapters.
  return {{"LIBVLM_DLL_DIR", dir + "/Velmor/Support/velmor-runtime/"},
          {"SSL_CERT_FILE", dir + "/signing/trust.pem"},
          {"VLM_REGISTRY_ROOT", dir + "/registry"},
          {"VLM_SYSFS_ROOT", dir + "/sysfs/" + (adapters == "one" ? "one-adapter" : "two-adapters")}};
}

SimRuntime::~SimRuntime() {
  if (started_) {
    EXPECT_TRUE(Stop()) << "vlm-service did not end cleanly:\n" << Log();
  }
}

bool SimRuntime::Start(const std::vector<std::string>& switches) {
  std::vector<std::string> arguments = {"start", run_.Path(), InstalledRuntimeDir(), VLM_SIM_SERVICE,
                                        "--max-lifetime-ms=600000"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  for (const std::string& switchText : switches) {
    // sizeof a string literal counts its closing NUL, hence the minus one: "--adapters=one" leaves
    // "one". When the switch is given twice, the last one wins.
    if (switchText.starts_with("--adapters=")) adapters_ = switchText.substr(sizeof "--adapters=" - 1);
  }
  const ProcessResult result = RunProcess(VLM_SIM_SCRIPT, arguments);
  started_ = result.exitStatus == 0;
  if (!started_) ADD_FAILURE() << "sim-runtime start failed: " << result.err;
  return started_;
}

bool SimRuntime::Stop() {
  if (!started_) return true;
  // Cleared before the stop script runs, so a stop that fails is not tried again by the
  // destructor.
  started_ = false;
  const ProcessResult result = RunProcess(VLM_SIM_SCRIPT, {"stop", run_.Path()});
  const std::string log = Log();
  // A sanitizer's report in the service's log fails the test that drove it there.
  const bool sanitizerReport = log.find("Sanitizer") != std::string::npos || log.find("runtime error:") != std::string::npos;
  return result.exitStatus == 0 && log.find("vlm-service: stopped") != std::string::npos && !sanitizerReport;
}

std::string SimRuntime::Log() const { return ReadFileOrEmpty(run_ / "vlm-service.log"); }

EnvironmentChanges SimRuntime::Environment() const {
  EnvironmentChanges environment = RuntimeEnvironment(adapters_);
  environment["VLM_COM_DIR"] = ComDir();
  environment["LD_LIBRARY_PATH"] = std::nullopt;
  return environment;
}

}  // namespace TestSupport
