#pragma once

// The sample application's console lines. It runs inside Certifier's console, so it stays quiet
// unless something fails: errors go to standard error, progress (verbose only) to standard output,
// each line prefixed with the program's name so it stands out among Certifier's own lines.

#include <string>

#include "libvlm/include/VLM_CAPI.h"

namespace SampleApp {

void SetVerbose(bool verbose);

void PrintError(const std::string& text);
void PrintWarning(const std::string& text);
void PrintInfo(const std::string& text);  // verbose only

// "<call> failed with result <result>" followed by the runtime's last error
// ("VLM Error Code: ", "Error String: ").
std::string RuntimeFailureText(const std::string& call, vlmResult result);
void PrintRuntimeFailure(const std::string& call, vlmResult result);  // as an error

// The runtime's last error as one line: "VLM Error Code: <code>, Error String: <text>". The text
// is read no further than its 512-byte field, terminated or not.
std::string LastRuntimeError();

}  // namespace SampleApp
