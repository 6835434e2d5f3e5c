#pragma once

#include <string>

#include "platform/printf_format.h"

namespace CaptureReport {

// Appends printf-style formatted text to `text`, whatever its length.
void AppendFormatted(std::string& text, const char* format, ...) VLM_PRINTF_FORMAT(2, 3);

}  // namespace CaptureReport
