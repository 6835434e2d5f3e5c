// Reads runtime properties through the runtime loader, as any application would, and prints one
// "<name>=<value>" line per argument. An argument is KIND:NAME with KIND one of int, bool, float,
// string, or floats<N> (a float array of N values, printed separated by single spaces). Floats are
// printed with nine significant digits, enough to give back the exact single-precision value.
// Exit status 0 when every read worked, 1 when initialising failed or an argument is malformed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libvlm/include/VLM_CAPI.h"

namespace {

bool Print(const std::string& argument) {
  const size_t colon = argument.find(':');
  if (colon == std::string::npos) return false;
  const std::string kind = argument.substr(0, colon);
  const std::string name = argument.substr(colon + 1);
  std::string value;
  char number[64];
  if (kind == "int") {
    value = std::to_string(vlm_GetInt(nullptr, name.c_str(), -12345));
  } else if (kind == "bool") {
    value = std::to_string(static_cast<int>(vlm_GetBool(nullptr, name.c_str(), 7)));
  } else if (kind == "float") {
    std::snprintf(number, sizeof number, "%.9g", static_cast<double>(vlm_GetFloat(nullptr, name.c_str(), -12345.0f)));
    value = number;
  } else if (kind == "string") {
    const char* text = vlm_GetString(nullptr, name.c_str(), "<absent>");
    value = text != nullptr ? text : "<null>";
  } else if (kind.rfind("floats", 0) == 0) {
    const int count = std::atoi(kind.c_str() + 6);
    if (count <= 0 || count > 64) return false;
    std::vector<float> values(static_cast<size_t>(count), -12345.0f);
    const unsigned int got = vlm_GetFloatArray(nullptr, name.c_str(), values.data(), static_cast<unsigned int>(count));
    values.resize(got < values.size() ? got : values.size());
    for (float f : values) {
      std::snprintf(number, sizeof number, "%s%.9g", value.empty() ? "" : " ", static_cast<double>(f));
      value += number;
    }
  } else {
    return false;
  }
  std::printf("%s=%s\n", name.c_str(), value.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const vlmResult rc = vlm_Initialize(nullptr); rc != 0) {
    std::fprintf(stderr, "vlm_Initialize: %d\n", rc);
    return 1;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!Print(argv[i])) {
      std::fprintf(stderr, "bad argument: %s\n", argv[i]);
      status = 1;
    }
  }
  vlm_Shutdown();
  return status;
}
