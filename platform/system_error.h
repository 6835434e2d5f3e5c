#pragma once

#include <string>

namespace Platform {

// The calling thread's last system error code (errno on Linux, GetLastError on Windows), read once.
unsigned LastSystemError();

// The system's message text for an error code, followed by "\r\n" like the message-table text it
// stands in for, so that composed messages keep the same shape on every platform.
std::string SystemErrorText(unsigned code);

}  // namespace Platform
