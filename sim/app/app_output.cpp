/*
 * Writes the app's console lines, each prefixed with the program name and flushed at once.
 * Progress lines appear only when SetVerbose has turned the flag on. Runtime failures are printed
 * as text built from the library's last-error record.
 */
#include "sim/app/app_output.h"

#include <algorithm>
#include <cstdio>

#include "sim/app/app_config.h"

namespace SampleApp {
namespace {

// Set once at start; the program has one thread.
bool g_verbose = false;

void Print(std::FILE* stream, const std::string& text) {
  std::fprintf(stream, "%s: %s\n", kProgramName, text.c_str());
  // Flushed after each line, so nothing waits in a buffer if the process is aborted later.
  std::fflush(stream);
}

}  // namespace

void SetVerbose(bool verbose) { g_verbose = verbose; }

void PrintError(const std::string& text) { Print(stderr, "error: " + text); }

void PrintWarning(const std::string& text) { Print(stderr, "warning: " + text); }

void PrintInfo(const std::string& text) {
  if (g_verbose) Print(stdout, text);
}

std::string LastRuntimeError() {
  vlmErrorInfo info{};
  vlm_GetLastErrorInfo(&info);
  const char* begin = info.ErrorString;
  // The search stops at the end of the field, so an unterminated string yields at most the field's
  // full width.
  const char* end = std::find(begin, begin + sizeof info.ErrorString, '\0');
  return "VLM Error Code: " + std::to_string(info.Result) + ", Error String: " + std::string(begin, end);
}

std::string RuntimeFailureText(const std::string& call, vlmResult result) {
  return call + " failed with result " + std::to_string(result) + "\n  " + LastRuntimeError();
}

void PrintRuntimeFailure(const std::string& call, vlmResult result) { PrintError(RuntimeFailureText(call, result)); }

}  // namespace SampleApp
