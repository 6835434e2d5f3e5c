/*
 * RunCertifier turns the command line into one validation run. It strips the breaker switch,
 * parses the rest with TCLAP, sets the output switches and opens the log, then maps the --test
 * names onto catalogue positions. It then drives CiRun and the Validator in a fixed order: Begin,
 * Initialize, RuntimeReady, the settings, one BeginTest/EndTest pair per selected entry,
 * PrintSummary, AfterSummary, Shutdown and End. A failure before the tests run returns status 1,
 * or whatever EndEarly returns. Selected tests always run in catalogue order, whatever order the
 * names were given in.
 */
#include "certifier/entry.h"

#include <tclap/CmdLine.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "certifier/catalogue/catalogue.h"
#include "certifier/ci/ci_run.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {
namespace {

// "--use_breaker" is not a TCLAP argument: every exact occurrence anywhere on the command line
// switches the breaker box on and is taken out before TCLAP sees the rest.
std::vector<std::string> FilterUseBreaker(Validator& validator, int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--use_breaker") {
      validator.useBreaker = true;
      continue;
    }
    arguments.emplace_back(argv[i]);
  }
  return arguments;
}

// Returns the position of the first entry whose name matches exactly, case included, or -1 when
// none does.
int CatalogueIndex(const std::string& name) {
  for (size_t i = 0; i < kTestCatalogue.size(); ++i) {
    if (name == kTestCatalogue[i].name) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::string> CatalogueNames() {
  std::vector<std::string> names;
  for (const CatalogueEntry& entry : kTestCatalogue) names.emplace_back(entry.name);
  return names;
}

// Joins the names with ", ". Catalogue names A, B, C give "A, B, C"; an empty catalogue gives "".
std::string CatalogueNamesText() {
  std::string text;
  for (const std::string& name : CatalogueNames()) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

int RunCertifier(Validator& validator, int argc, char** argv) {
  std::vector<std::string> arguments = FilterUseBreaker(validator, argc, argv);
  // This is computed before the arguments are declared because pathArg below is required only when
  // tests are not being listed.
  const bool listing = ListTestsRequested(arguments);

  const std::string defaultLogFile = "Certifier_Log.txt";
  TCLAP::CmdLine cmd("", ' ', kCertifierVersion);
  TCLAP::SwitchArg verboseArg("v", "verbose", "Enable verbose mode");
  TCLAP::SwitchArg logArg("l", "log", "Enable logging");
  TCLAP::ValueArg<std::string> logFileArg("", "log_file", "Path of the log file. Default " + defaultLogFile, false,
                                          defaultLogFile, "string");
  TCLAP::ValueArg<std::string> pathArg("", "path", "Path of the application's executable", !listing, "", "string");
  TCLAP::ValueArg<int> loadTimeArg("", "load_time_ms",
                                   "Time in milliseconds the application should run before testing begins. If "
                                   "this argument is not provided, the application will run until the Enter key "
                                   "is pressed when prompted.",
                                   false, -1, "int");
  TCLAP::MultiArg<std::string> testArg("", "test",
                                       "Run only the named test (repeatable); the tests run in catalogue order.",
                                       false, "string");
  TCLAP::ValueArg<int> maxTimeToFrameArg("", "max_time_to_frame",
                                         "Time in milliseconds the application is allowed to take between "
                                         "vlm_Create and the first vlm_SubmitFrame call. Default " +
                                             std::to_string(validator.timing.maxTimeToFrame.count()) + ".",
                                         false, static_cast<int>(validator.timing.maxTimeToFrame.count()), "int");
  cmd.add(verboseArg);
  cmd.add(logArg);
  cmd.add(logFileArg);
  cmd.add(pathArg);
  cmd.add(loadTimeArg);
  cmd.add(maxTimeToFrameArg);
  cmd.add(testArg);
  CiArguments ci;
  ci.Add(cmd);
  cmd.parse(arguments);  // reports its own errors and ends the process with status 1

  // Listing returns before the log is opened, before any --test name is checked and before the
  // runtime is touched.
  if (ci.listTests.getValue()) return ListTests(CatalogueNames());
  if (verboseArg.getValue()) verbose = true;
  if (logArg.getValue()) {
    logging = true;
    // errno is cleared first so that a value left over from earlier calls is not reported as the
    // cause. If nothing sets it, "unknown error" is printed.
    errno = 0;
    OpenLogFile(logFileArg.getValue());  // before anything else is printed
    if (!LogFileIsOpen()) {
      const int error = errno;
      logging = false;  // the line below has no log file to go to
      WriteLine(Console::Err, "ERROR: Unable to open log file " + logFileArg.getValue() + ": " +
                                  (error != 0 ? std::strerror(error) : "unknown error"));
      return 1;
    }
  }

  // Every entry starts selected when no --test was given, and none otherwise. With catalogue A, B,
  // C, "--test B --test A" marks positions 0 and 1, and the tests run as A then B. A repeated name
  // only sets the same flag again.
  std::vector<bool> selected(kTestCatalogue.size(), testArg.getValue().empty());
  for (const std::string& name : testArg.getValue()) {
    const int index = CatalogueIndex(name);
    if (index < 0) {
      // An unknown name stops the run here, before CiRun or the runtime is started.
      WriteLine(Console::Err, "ERROR: There is no test named \"" + name + "\". The tests are: " + CatalogueNamesText() + ".");
      return 1;
    }
    selected[static_cast<size_t>(index)] = true;
  }

  std::vector<std::string> selectedNames;
  for (size_t i = 0; i < kTestCatalogue.size(); ++i) {
    if (selected[i]) selectedNames.emplace_back(kTestCatalogue[i].name);
  }
  // CiRun gets the unfiltered argv, so any --use_breaker is still in it.
  CiRun ciRun(ci, std::move(selectedNames), pathArg.getValue(), std::vector<std::string>(argv, argv + argc));
  if (!ciRun.Begin()) return 1;

  // When Initialize fails, the exit status is whatever EndEarly returns.
  if (validator.Initialize() != 0) return ciRun.EndEarly();
  ciRun.RuntimeReady();

  validator.SetLoadTime(loadTimeArg.getValue());
  validator.SetApplicationPath(pathArg.getValue());
  // Milliseconds become seconds here, so 2500 is passed as 2.5.
  validator.SetMaxTimeToFrame(maxTimeToFrameArg.getValue() / 1000.0);

  for (size_t i = 0; i < kTestCatalogue.size(); ++i) {
    if (!selected[i]) continue;
    ciRun.BeginTest();
    ciRun.EndTest(RunCatalogueTest(validator, kTestCatalogue[i]));
  }

  validator.PrintSummary();
  ciRun.AfterSummary(validator.results);
  // This is only the shutdown status; ciRun.End returns the status the process exits with.
  const int status = validator.Shutdown() != 0 ? 1 : 0;
  return ciRun.End(status, validator.results);
}

}  // namespace TrcValidator
