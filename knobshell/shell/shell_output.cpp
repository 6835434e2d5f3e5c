/*
 * Formats printf-style text into a string sized by a first measuring pass, then hands it to Write;
 * the stdio sink writes and flushes.
 */
#include "knobshell/shell/shell_output.h"

#include <cstdarg>
#include <string>

namespace Knobshell {

void ShellOutput::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measure;
  // The measuring call consumes its va_list, so it works on a copy.
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(static_cast<std::size_t>(length));
    Write(text);
  }
  va_end(arguments);
}

void StdioOutput::Write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream_);
  std::fflush(stream_);
}

}  // namespace Knobshell
