/*
 * Defines the twelve tests in the order a run takes them, and the one routine that runs any of
 * them. Each entry pairs a name, the load-wait flag, an optional preparation and the body.
 * RunCatalogueTest chains these the same way for every entry, so a test's behaviour is set
 * entirely by its row.
 */
#include "certifier/catalogue/catalogue.h"

#include <string>

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {

// The row order is the run order. Entries with true skip the load wait in BeginTest.
const std::array<CatalogueEntry, kCatalogueSize> kTestCatalogue = {{
    {"TestSdkVersion", true, &PrepareSdkVersion, &TestSdkVersion},
    {"TestVelmorDLLIncludes", true, nullptr, &TestVelmorDLLIncludes},
    {"TestMismatchedAdapters", true, &PrepareMismatchedAdapters, &TestMismatchedAdapters},
    {"TestLaunchIntoVR", true, nullptr, &TestLaunchIntoVR},
    {"TestSubmitFramesWhenVisible", false, nullptr, &TestSubmitFramesWhenVisible},
    {"TestSubmitFramesWhenNotVisible", false, nullptr, &TestSubmitFramesWhenNotVisible},
    {"TestResponseToRecenterRequest", false, nullptr, &TestResponseToRecenterRequest},
    {"TestAppShouldQuit", false, nullptr, &TestAppShouldQuit},
    {"TestResponseToIadChanges", false, nullptr, &TestResponseToIadChanges},
    {"TestPropertyAccess", false, nullptr, &TestPropertyAccess},
    {"ErrorCaptureMode", true, &PrepareErrorCaptureMode, &ErrorCaptureMode},
    {"TestResponseToDisplayLost", false, nullptr, &TestResponseToDisplayLost},
}};

std::optional<Verdict> RunCatalogueTest(Validator& validator, const CatalogueEntry& entry) {
  WriteLine(Console::Out, std::string("Starting ") + entry.name);
  // A failed preparation returns no verdict, and EndTest is not called.
  if (entry.prepare != nullptr && !entry.prepare(validator)) return std::nullopt;
  // When BeginTest fails, the body never runs and Failed is recorded.
  if (!validator.BeginTest(entry.skipLoadWait)) return validator.EndTest(entry.name, Verdict::Failed);
  // The body runs only after a successful BeginTest, and EndTest's return value becomes the
  // verdict.
  return validator.EndTest(entry.name, entry.body(validator));
}

}  // namespace TrcValidator
