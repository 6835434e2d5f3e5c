/*
 * Appends printf-style output to a std::string by first measuring the result on a copy of the
 * arguments, then formatting it straight into the string's grown storage.
 */
#include "capture-report/text_append.h"

#include <cstdarg>
#include <cstdio>

namespace CaptureReport {

void AppendFormatted(std::string& text, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measuring;
  // A va_list cannot be walked twice, so the measuring pass uses this copy.
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length > 0) {
    const size_t start = text.size();
    text.resize(start + static_cast<size_t>(length) + 1);  // room for vsnprintf's final NUL
    std::vsnprintf(text.data() + start, static_cast<size_t>(length) + 1, format, arguments);
    text.resize(start + static_cast<size_t>(length));
  }
  va_end(arguments);
}

}  // namespace CaptureReport
