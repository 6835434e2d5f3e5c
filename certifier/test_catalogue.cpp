#include "certifier/test_catalogue.h"

namespace TrcValidator {

const std::array<CatalogueEntry, kCatalogueSize> kTestCatalogue = {{
    {"TestSdkVersion", true, nullptr},
    {"TestVelmorDLLIncludes", true, nullptr},
    {"TestMismatchedAdapters", true, nullptr},
    {"TestLaunchIntoVR", true, nullptr},
    {"TestSubmitFramesWhenVisible", false, nullptr},
    {"TestSubmitFramesWhenNotVisible", false, nullptr},
    {"TestResponseToRecenterRequest", false, nullptr},
    {"TestAppShouldQuit", false, nullptr},
    {"TestResponseToIadChanges", false, nullptr},
    {"TestPropertyAccess", false, nullptr},
    {"ErrorCaptureMode", true, nullptr},
    {"TestResponseToDisplayLost", false, nullptr},
}};

}  // namespace TrcValidator
