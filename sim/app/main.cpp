// vlm-sample-app: the VR application that Certifier's end-to-end tests certify. See app_config.h
// for its environment and fault_table.h for its misbehaviours; `vlm-sample-app --help` lists both.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/app/app_config.h"
#include "sim/app/app_output.h"
#include "sim/app/sample_app.h"

int main(int argc, char** argv) {
  using namespace SampleApp;
  const std::vector<const char*> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string error;
  switch (ReadCommandLine(arguments, error)) {
    case CommandLineAction::PrintHelp:
      std::fputs(UsageText().c_str(), stdout);
      return kExitSuccess;
    case CommandLineAction::Refuse:
      PrintError(error);
      return kExitUsage;
    case CommandLineAction::Run:
      break;
  }
  AppConfig config;
  if (!LoadAppConfig([](const char* name) { return static_cast<const char*>(std::getenv(name)); }, config, error)) {
    PrintError(error);
    return kExitUsage;
  }
  return Run(config);
}
