#pragma once

// The simulated runtime for a test: the installed runtime the build laid out, the environment a
// program needs to use it, and a vlm-service of the test's own, started and stopped through
// scripts/sim-runtime as the demo does.
//
//   TestSupport::SimRuntime runtime;
//   ASSERT_TRUE(runtime.Start({"--skip-hsw", "--adapters=one"}));
//   child.Start(SAMPLE_APP_PATH, {}, {.environment = runtime.Environment()});

#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace TestSupport {

// The installed runtime's folder, and the signed runtime library in it.
std::string InstalledRuntimeDir();
std::string InstalledLibrary();

// LIBVLM_DLL_DIR, SSL_CERT_FILE, VLM_REGISTRY_ROOT and VLM_SYSFS_ROOT of the installed runtime, with
// the stand-in display adapters `adapters` ("two" or "one").
EnvironmentChanges RuntimeEnvironment(const std::string& adapters = "two");

// A vlm-service in a run folder of its own, where its breaker boxes' links are made (com/); it is
// stopped on destruction, and a service that did not end cleanly fails the test.
class SimRuntime {
 public:
  SimRuntime() = default;
  ~SimRuntime();
  SimRuntime(const SimRuntime&) = delete;
  SimRuntime& operator=(const SimRuntime&) = delete;

  // Starts the service with `switches`: its own, and sim-runtime's "--adapters=two|one". False,
  // and a test failure, when it did not get ready.
  bool Start(const std::vector<std::string>& switches = {});
  // True when the service ended cleanly on SIGTERM, with no sanitizer report in its log.
  bool Stop();

  const std::string& RunDir() const { return run_.Path(); }
  std::string ComDir() const { return run_ / "com"; }
  std::string Log() const;

  // What a program the test starts against this service needs: RuntimeEnvironment with the
  // service's adapters, VLM_COM_DIR for its breaker boxes, and no LD_LIBRARY_PATH, so the runtime
  // is found through the loader only.
  EnvironmentChanges Environment() const;

 private:
  TempDir run_;
  std::string adapters_ = "two";
  bool started_ = false;
};

}  // namespace TestSupport
