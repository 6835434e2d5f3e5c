// The application's render descriptions and its answer to a change of the inter-axial distance.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"

namespace TrcValidator {
namespace {

// Calls per millisecond: with a 10000 ms window, each eye needs at least 20 calls to pass.
constexpr double kMinimumRatePerMs = 0.002;  // one query per 500 ms

}  // namespace

// The rate check comes first; the IAD change is only tried once both eyes reach the minimum.
Verdict TestResponseToIadChanges(Validator& v) {
  v.facts.renderDescCalls.Clear();
  if (v.WaitWhileRunning(v.timing.window) != 0) return Verdict::Failed;
  const double windowMs = static_cast<double>(v.timing.window.count());
  // Index 0 is counted as the left eye and 1 as the right, as the messages label them.
  const double left = v.facts.renderDescCalls.Get(0) / windowMs;
  const double right = v.facts.renderDescCalls.Get(1) / windowMs;
  if (verbose) {
    WriteLine(Console::Out, "INFO: vlm_GetRenderDesc call frequency for left eye " + FormatFixed(left));
    WriteLine(Console::Out, "INFO: vlm_GetRenderDesc call frequency for right eye " + FormatFixed(right));
  }
  if (left < kMinimumRatePerMs || right < kMinimumRatePerMs) {
    WriteLine(Console::Err, "ERROR: The application is not calling vlm_GetRenderDesc at least once in 500ms");
    return Verdict::Failed;
  }
  WriteLine(Console::Out, "INFO: The application is calling vlm_GetRenderDesc at least once in 500ms");

  v.facts.iadChanges.Clear();
  // Changes are cleared first, so only answers to these settings count. The || chain stops at the
  // first setter that fails.
  if (!v.SetFakeIadEnabled(true) || !v.SetFakeIad(0.065f) || !v.SetFakeIad(0.070f)) return Verdict::Failed;
  if (v.WaitForIadResponse() != 0) {
    WriteLine(Console::Err,
              "ERROR: The RenderPose in the layer structure passed in vlm_SubmitFrame did not change on change in "
              "Inter Axial Distance (IAD)");
    return Verdict::Failed;
  }
  WriteLine(Console::Out, "INFO: The application is handling changes in Inter Axial Distance (IAD) correctly");
  // A pass also needs the fake IAD to be switched off again.
  return v.SetFakeIadEnabled(false) ? Verdict::Passed : Verdict::Failed;
}

}  // namespace TrcValidator
