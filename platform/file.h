#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

// What a name or a descriptor leads to, as far as writing to it matters.
enum class FileKind : uint8_t {
  Missing,    // nothing by that name
  Regular,
  Directory,
  Fifo,
  Device,     // a character or block device
  Other,      // a socket
};

// Which file it is: two names of one file (a hard link, a symbolic link, "./" in front) have the
// same device and inode.
struct FileIdentity {
  FileKind kind = FileKind::Missing;
  uint64_t device = 0;
  uint64_t inode = 0;

  bool SameFile(const FileIdentity& other) const {
    return kind != FileKind::Missing && other.kind != FileKind::Missing && device == other.device &&
           inode == other.inode;
  }
};

// The file `path` leads to, following symbolic links; kind Missing when there is none. False with
// errno set when it cannot be told (a folder on the way that cannot be searched).
bool IdentifyPath(const std::string& path, FileIdentity& identity);

// The file open on `stream`. False with errno set when it cannot be told.
bool IdentifyStream(FILE* stream, FileIdentity& identity);

// `path` with its symbolic links resolved, so a file replaced by a rename stays where its links
// point; `path` itself when it cannot be resolved (it does not exist yet).
std::string ResolvedPath(const std::string& path);

// Creates the file `path` for writing (close-on-exec, mode 0666 less the umask). Never opens
// what is there already: EEXIST then.
UniqueFd CreateNewFile(const std::string& path);

// Opens an existing device or FIFO for writing as it is: nothing created, nothing truncated. The
// open never waits: a FIFO no process reads fails at once with ENXIO. Writes block as usual.
UniqueFd OpenSpecialForWriting(const std::string& path);

// A buffered stream writing to `fd`, which it takes over; null with errno set on failure (the
// descriptor is closed then).
FILE* StreamForWriting(UniqueFd fd);

// Why an output of `kind` could not be opened for writing, for a message: the system's text for
// `error`, or for a FIFO no process reads (ENXIO from OpenSpecialForWriting), that.
std::string WriteOpenProblem(FileKind kind, int error);

}  // namespace Platform
