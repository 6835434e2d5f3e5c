#pragma once

#include <cstddef>
#include <string>

#include "platform/unique_fd.h"

namespace Platform {

// Opens an existing file for reading (close-on-exec). An invalid descriptor on failure, with errno
// set.
UniqueFd OpenForReading(const std::string& path);

// Opens `path` for reading without ever blocking: the open itself is non-blocking (a FIFO or a
// device cannot hold it up), and only a regular file is kept. An invalid descriptor otherwise, with
// errno set (EINVAL for a file that is not regular).
UniqueFd OpenRegularFile(const std::string& path);

// Reads the whole file open on `fd` from its start, in one pass, into `bytes`. False on a read
// error or when the file holds more than `maxBytes` bytes (errno EFBIG), with `bytes` cleared.
bool ReadWholeFile(int fd, std::size_t maxBytes, std::string& bytes);

}  // namespace Platform
