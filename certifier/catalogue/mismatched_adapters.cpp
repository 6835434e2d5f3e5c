// The headset on a display adapter of its own: the check needs a second adapter, then watches the
// application submit frames for a short while.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/display_adapters.h"

namespace TrcValidator {

// Before the application starts: a machine with the headset on the monitor's adapter cannot run
// the test, and no verdict is recorded.
bool PrepareMismatchedAdapters(Validator&) {
  const Platform::DisplayAdapter first = Platform::EnumDisplayAdapter(0);
  if (!first.Ok()) {
    WriteLine(Console::Err,
              "INTERNAL ERROR: Could not enumerate display adapters.DXGI_ERROR " + std::to_string(first.ResultCode()));
    return false;
  }

  vlmSession session = nullptr;
  vlmGraphicsLuid headset{};
  if (vlm_Create(&session, &headset) < 0) {
    ReportRuntimeError("ERROR: Could not create a session to find the HMD LUID.");
    return false;
  }
  vlm_Destroy(session);

  if (first.luid.lowPart == headset.LowPart && first.luid.highPart == headset.HighPart) {
    WriteLine(Console::Out,
              "This test can only be run on machines with at least two display adapters. Please plug in the Naviro "
              "into a different display adapter in which the monitor is not plugged into.\n");
    return false;
  }
  return true;
}

Verdict TestMismatchedAdapters(Validator& v) {
  if (v.WaitWhileRunning(v.timing.adapterRun) != 0) return Verdict::Failed;
  if (v.facts.framesSubmitted.load() == 0) {
    WriteLine(Console::Err, "ERROR: The application is not submitting frames");
    return Verdict::Failed;
  }
  return Verdict::Passed;
}

}  // namespace TrcValidator
