/*
 * Defines the run's test table: each row pairs a test's printed name with whether BeginTest skips
 * the load wait and the function that runs it. Row order is run order; fewer rows than
 * kCatalogueSize would leave zeroed entries with a null run pointer.
 */
#include "certifier/test_catalogue.h"

#include "certifier/catalogue/catalogue_tests.h"

namespace TrcValidator {

// Five rows skip the load wait; the other seven wait for loading.
const std::array<CatalogueEntry, kCatalogueSize> kTestCatalogue = {{
    {"TestSdkVersion", true, &TestSdkVersion},
    {"TestVelmorDLLIncludes", true, &TestVelmorDLLIncludes},
    {"TestMismatchedAdapters", true, &TestMismatchedAdapters},
    {"TestLaunchIntoVR", true, &TestLaunchIntoVR},
    {"TestSubmitFramesWhenVisible", false, &TestSubmitFramesWhenVisible},
    {"TestSubmitFramesWhenNotVisible", false, &TestSubmitFramesWhenNotVisible},
    {"TestResponseToRecenterRequest", false, &TestResponseToRecenterRequest},
    {"TestAppShouldQuit", false, &TestAppShouldQuit},
    {"TestResponseToIadChanges", false, &TestResponseToIadChanges},
    {"TestPropertyAccess", false, &TestPropertyAccess},
    {"ErrorCaptureMode", true, &ErrorCaptureMode},
    {"TestResponseToDisplayLost", false, &TestResponseToDisplayLost},
}};

}  // namespace TrcValidator
