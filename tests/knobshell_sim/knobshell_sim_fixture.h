#pragma once

// The knobshell program run against a vlm-service of the test's own, with the signed installed
// runtime; and the property values the service holds, read back through the loader.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/knobshell_sim/knobshell_transcripts.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/sim_runtime.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace KnobshellSim {

using TestSupport::ReadFile;
using TestSupport::ReadFileOrEmpty;
using TestSupport::WaitUntil;
using Environment = TestSupport::EnvironmentChanges;


// The environment of a program on the installed runtime; `libraryDir` replaces its library folder.
Environment RuntimeEnvironment(const std::string& libraryDir = "");

// Runs knobshell to its end with `input` piped in.
TestSupport::ProcessResult RunShell(const std::vector<std::string>& arguments, const std::string& input,
                                    const Environment& environment = RuntimeEnvironment(), int timeoutMs = 20000);

// Reads properties through the loader; each request is KIND:NAME (int, bool, float, string,
// floats<N>). Gives name -> printed value; an empty map (and a test failure) when the read failed.
std::map<std::string, std::string> ReadProperties(const std::vector<std::string>& requests);

// The numbers of a printed float or float array.
std::vector<float> Floats(const std::string& printed);

// The reply of the service's debug-command endpoint to `command`, asked by a client of the test.
std::string AskService(const std::string& command, int64_t& status);

size_t Occurrences(const std::string& text, const std::string& part);

// Each case has a vlm-service of its own, started with `switches`, and a scratch folder.
class ServiceTest : public ::testing::Test {
 protected:
  void StartService(const std::vector<std::string>& switches = {}) { ASSERT_TRUE(service_.Start(switches)); }
  // Starts the sample application on the installed runtime and waits (bounded) until it says its
  // session is up: with the service's --skip-hsw it is in front and submitting from then on.
  void StartApplication(TestSupport::ChildProcess& app);
  std::string WriteFile(const std::string& name, const std::string& content);

  TestSupport::SimRuntime service_;
  TestSupport::TempDir work_;
};

}  // namespace KnobshellSim
