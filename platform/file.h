#pragma once

#include <string>

#include "platform/unique_fd.h"

namespace Platform {

// Opens an existing file for reading (close-on-exec). An invalid descriptor on failure, with errno
// set.
UniqueFd OpenForReading(const std::string& path);

}  // namespace Platform
