// The application's render descriptions and its answer to a change of the inter-axial distance.

#include <cstdio>

#include "certifier/catalogue/catalogue_tests.h"
#include "certifier/output.h"
#include "certifier/validator.h"

namespace TrcValidator {
namespace {

// Calls per millisecond: with a 10000 ms window, each eye needs at least 20 calls.
constexpr double kMinimumRatePerMs = 0.002;  // one query per 500 ms

std::string Rate(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

}  // namespace

// The IAD change is only tried after both eyes pass the rate check.
bool TestResponseToIadChanges(Validator& v) {
  const std::string name = "TestResponseToIadChanges";
  WriteLine(Console::Out, "Starting " + name);
  if (!v.BeginTest(false)) return v.EndTest(name, 1);

  v.renderDescCalls.Clear();
  if (v.WaitWhileRunning(v.timing.window) != 0) return v.EndTest(name, 1);
  const double windowMs = static_cast<double>(v.timing.window.count());
  // Index 0 is counted as the left eye and 1 as the right, as the messages label them.
  const double left = v.renderDescCalls.Get(0) / windowMs;
  const double right = v.renderDescCalls.Get(1) / windowMs;
  if (verbose) {
    WriteLine(Console::Out, "INFO: vlm_GetRenderDesc call frequency for left eye " + Rate(left));
    WriteLine(Console::Out, "INFO: vlm_GetRenderDesc call frequency for right eye " + Rate(right));
  }
  if (left < kMinimumRatePerMs || right < kMinimumRatePerMs) {
    WriteLine(Console::Err, "ERROR: The application is not calling vlm_GetRenderDesc at least once in 500ms");
    return v.EndTest(name, 1);
  }
  WriteLine(Console::Out, "INFO: The application is calling vlm_GetRenderDesc at least once in 500ms");

  v.iadChanges.Clear();
  // Changes are cleared first, so only answers to these settings count. The || chain stops at the
  // first setter that fails, and the two values are set in order.
  if (!v.SetFakeIadEnabled(true) || !v.SetFakeIad(0.065f) || !v.SetFakeIad(0.070f)) return v.EndTest(name, 1);
  if (v.WaitForIadResponse() != 0) {
    WriteLine(Console::Err,
              "ERROR: The RenderPose in the layer structure passed in vlm_SubmitFrame did not change on change in "
              "Inter Axial Distance (IAD)");
    return v.EndTest(name, 1);
  }
  WriteLine(Console::Out, "INFO: The application is handling changes in Inter Axial Distance (IAD) correctly");
  // A pass also needs the fake IAD to be switched off; if that fails, the verdict is 1.
  return v.EndTest(name, v.SetFakeIadEnabled(false) ? 0 : 1);
}

}  // namespace TrcValidator
