#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace Platform {

unsigned LastSystemError() { return static_cast<unsigned>(errno); }

std::string SystemErrorText(unsigned code) {
  char buffer[256] = {};
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  std::string result = text ? text : "";
  result += "\r\n";
  return result;
}

}  // namespace Platform
