#pragma once

#include <string>

namespace CaptureReport {

// Appends printf-style formatted text to `text`, whatever its length.
void AppendFormatted(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace CaptureReport
