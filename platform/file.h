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

// Creates or truncates `path` for writing (close-on-exec). The open itself never waits: a FIFO that
// no process has open for reading fails at once (ENXIO) instead of waiting for a reader. Writes to
// the descriptor then wait as usual, e.g. for a slow reader. An invalid descriptor on failure, with
// errno set.
UniqueFd CreateForWriting(const std::string& path);

// True when `path` names a FIFO (named pipe).
bool IsFifo(const std::string& path);

// Writes all `size` bytes to `fd`, going on after interruptions and partial writes. A pipe or FIFO
// whose reader has gone fails with EPIPE without sending the calling thread SIGPIPE. False on
// failure, with errno set.
bool WriteAll(int fd, const char* data, std::size_t size);

// Reads the whole file open on `fd` from its start, in one pass, into `bytes`. False on a read
// error or when the file holds more than `maxBytes` bytes (errno EFBIG), with `bytes` cleared.
bool ReadWholeFile(int fd, std::size_t maxBytes, std::string& bytes);

}  // namespace Platform
