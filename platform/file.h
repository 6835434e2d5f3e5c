#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace Platform {

// Opens an existing file for reading (close-on-exec). The open waits as a plain open does (a FIFO
// until a writer comes), and a terminal opened here never becomes the process's controlling
// terminal. An invalid descriptor on failure, with errno set.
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

// Writes all `size` bytes to `fd`, going on after interruptions and partial writes. A pipe or FIFO
// whose reader has gone fails with EPIPE without sending the calling thread SIGPIPE. False on
// failure, with errno set.
bool WriteAll(NativeHandle fd, const char* data, std::size_t size);

// Reads the whole file open on `fd` from its start, in one pass, into `bytes`. False on a read
// error or when the file holds more than `maxBytes` bytes (errno EFBIG), with `bytes` cleared.
bool ReadWholeFile(NativeHandle fd, std::size_t maxBytes, std::string& bytes);

// What a name or a descriptor leads to, as far as writing to it matters.
enum class FileKind : uint8_t {
  Missing,    // nothing by that name
  Regular,
  Directory,
  Fifo,
  Device,     // a character or block device
  Other,      // a socket
};

// Which file it is and its length: two names of one file (a hard link, a symbolic link, "./" in
// front) have the same device and inode.
struct FileStatus {
  FileKind kind = FileKind::Missing;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;

  bool SameFile(const FileStatus& other) const {
    return kind != FileKind::Missing && other.kind != FileKind::Missing && device == other.device &&
           inode == other.inode;
  }
};

// The file `path` leads to, following symbolic links; kind Missing when there is none. False with
// errno set when it cannot be told (a folder on the way that cannot be searched).
bool IdentifyPath(const std::string& path, FileStatus& identity);

// The file open on `stream`. False with errno set when it cannot be told.
bool IdentifyStream(FILE* stream, FileStatus& identity);

// The system's handle under `stream` (kNoHandle when it has none), still owned by the stream.
NativeHandle HandleOfStream(FILE* stream);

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

// A buffered stream reading from `fd`, which it takes over; null with errno set on failure (the
// descriptor is closed then).
FILE* StreamForReading(UniqueFd fd);

// Why an output of `kind` could not be opened for writing, for a message: the system's text for
// `error`, or for a FIFO no process reads (ENXIO from OpenSpecialForWriting), that.
std::string WriteOpenProblem(FileKind kind, int error);

// The status of the file open on `fd`. False on failure, with errno set.
bool StatusOf(NativeHandle fd, FileStatus& status);
// The status of what `path` names; a symbolic link there is described itself, not followed. False
// on failure (ENOENT: nothing there), with errno set.
bool StatusOfName(const std::string& path, FileStatus& status);

// Opens `path` for reading and appending (close-on-exec), creating it private to the user (0600)
// when it is missing. Never through a symbolic link (errno ELOOP) and never blocking; only a regular
// file is kept (errno EINVAL otherwise). An invalid descriptor on failure, with errno set.
UniqueFd OpenForAppending(const std::string& path);

// Reads up to `size` bytes at `offset` into `buffer`, fewer only at the end of the file. The count
// read, or -1 on a read error with errno set.
std::int64_t ReadAt(NativeHandle fd, std::uint64_t offset, char* buffer, std::size_t size);

// Writes all of `bytes` at the end of the file open (for appending) on `fd`. False on a write
// error, with errno set; some of the bytes may have been written.
bool AppendAll(NativeHandle fd, std::string_view bytes);

// Creates every missing folder on the way to `path` (up to its last slash), private to the user.
// False when one cannot be made, with errno set.
bool MakeParentFolders(const std::string& path);

// Replaces the file at `path` with one (0600) holding `bytes`: written under a name of its own
// beside it, then renamed over it, so a reader sees the old file or the new one whole. A symbolic
// link at `path` is replaced, never followed. `written`, when given, gets the new file's status.
// False when it could not be written (no temporary is left behind), with errno set.
bool ReplaceFile(const std::string& path, std::string_view bytes, FileStatus* written = nullptr);

// The same for a file the caller holds open for appending (OpenForAppending) on `held`, and may
// have locked: Linux: ReplaceFile. Windows has no renaming over a file that is open (nor under Wine
// the rename of POSIX semantics), so there the bytes are written through `held` from the start and
// the file is cut to their length: a reader that does not take the lock may see it half written.
bool ReplaceHeldFile(const std::string& path, NativeHandle held, std::string_view bytes,
                     FileStatus* written = nullptr);

}  // namespace Platform
