#include "certifier/validator.h"

#include "certifier/output.h"

namespace TrcValidator {

Validator::Validator() { Reset(); }

Validator::~Validator() = default;

void Validator::Reset() {}

void Validator::SetLoadTime(int32_t ms) {
  if (ms < -1) {
    WriteLine(Console::Out, "INFO: Invalid load_time_ms argument. Setting it to 0.");
    loadTimeMs = 0;
    return;
  }
  loadTimeMs = ms;
}

void Validator::SetApplicationPath(const std::string& path) { applicationPath = path; }

}  // namespace TrcValidator
