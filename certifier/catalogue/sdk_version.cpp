// The SDK version the application asks for.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {
namespace {

constexpr int32_t kMinimumSdkVersion = 10101;  // 1.1

}  // namespace

bool PrepareSdkVersion(Validator& v) {
  v.facts.reportClientInfo = true;  // the version line comes from the event thread as the client connects
  return true;
}

Verdict TestSdkVersion(Validator& v) {
  if (v.WaitForSdkVersion() != 0) return Verdict::Failed;
  if (v.facts.sdkVersion.load() < kMinimumSdkVersion) {
    WriteLine(Console::Out, "ERROR: The application is built against an older SDK version");
    return Verdict::Failed;
  }
  WriteLine(Console::Out,
            "Please verify that the SDK version reported above is at least 1.8 if the application is supposed to make "
            "any Grasp, Haptics or boundary system calls");
  return v.WaitWhileRunning(v.timing.window) == 0 ? Verdict::Passed : Verdict::Failed;
}

}  // namespace TrcValidator
