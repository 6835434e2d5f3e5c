// Runtime properties the application may not read or write.

#include "certifier/catalogue/bodies.h"
#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "platform/safe_text.h"

namespace TrcValidator {

// The text names 30 seconds; the watch lasts timing.propertyWatch. Each prohibited name goes
// through TerminalSafeText before it is printed, and an empty line closes the list.
Verdict TestPropertyAccess(Validator& v) {
  WriteLine(Console::Out, "INFO: Listening for property access violations for 30 seconds...");
  if (v.WaitWhileRunning(v.timing.propertyWatch) != 0) return Verdict::Failed;
  const std::vector<std::string> prohibited = v.facts.ProhibitedProperties();
  if (prohibited.empty()) return Verdict::Passed;
  WriteLine(Console::Err, "ERROR: The application is accessing the following prohibited properties -");
  for (const std::string& property : prohibited) WriteLine(Console::Err, Platform::TerminalSafeText(property));
  WriteLine(Console::Err, "");
  return Verdict::Failed;
}

}  // namespace TrcValidator
