/*
 * Turns runtime and loader result codes into shell text through a fixed table of known codes, each
 * paired with its constant's name and a meaning. A code outside the table gets a generic line. The
 * file also picks out the two results that the shell treats as a mismatch between the installed
 * runtime and the SDK.
 */
#include "knobshell/runtime/runtime_result_text.h"

#include "libvlm/include/VLM_CAPI.h"

namespace Knobshell {

namespace {

struct ResultText {
  int32_t result;
  const char* name;
  const char* meaning;
};

constexpr ResultText kResults[] = {
    {vlmError_NotInitialized, "vlmError_NotInitialized", "the runtime is not loaded"},
    {vlmError_InitializeFailed, "vlmError_InitializeFailed",
     "the runtime could not be initialised"},
    {vlmError_LibLoad, "vlmError_LibLoad",
     "the runtime library was not found or could not be loaded (see LIBVLM_DLL_DIR)"},
    {vlmError_LibSymbols, "vlmError_LibSymbols",
     "the runtime library lacks an entry point this tool needs"},
    {vlmError_LibSignCheck, "vlmError_LibSignCheck",
     "the runtime library's signature check failed"},
    {vlmError_LibPath, "vlmError_LibPath", "the runtime library's path is not usable"},
    {vlmError_LibMissingExport, "vlmError_LibMissingExport",
     "the runtime library lacks a required export"},
    {vlmError_ServiceConnection, "vlmError_ServiceConnection",
     "the runtime could not connect to its service"},
    {vlmError_Unsupported, "vlmError_Unsupported", "the runtime does not support this"},
    {vlmError_InvalidParameter, "vlmError_InvalidParameter", "the runtime refused a parameter"},
    {vlmError_InvalidSession, "vlmError_InvalidSession", "the session is not valid"},
    {vlmError_DisplayLost, "vlmError_DisplayLost", "the headset display was lost"},
};

}  // namespace

// Searches the table in order, and the first entry whose code matches supplies the text. The
// result joins the constant's name, the number in parentheses and then the meaning.
std::string DescribeRuntimeResult(int32_t result) {
  for (const ResultText& known : kResults) {
    if (known.result == result) {
      return std::string(known.name) + " (" + std::to_string(result) + "): " + known.meaning;
    }
  }
  // Any code not in the table still shows its number.
  return "result " + std::to_string(result) + ": not a result this tool knows";
}

bool MeansVersionMismatch(int32_t result) {
  return result == vlmError_LibSymbols || result == vlmError_ServiceConnection;
}

}  // namespace Knobshell
