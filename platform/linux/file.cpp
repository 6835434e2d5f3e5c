/*
 * Wraps POSIX file calls for the platform file interface: opening files to read, write, append or
 * create exclusively, each open close-on-exec and returning an empty UniqueFd when it fails.
 * WriteAll and ReadWholeFile loop over short transfers and EINTR, and AppendAll and ReplaceFile
 * build on WriteAll. StatusFrom turns a stat record into the FileStatus kind, device, inode and
 * size that the Identify and StatusOf calls return. ReplaceFile writes a private temporary beside
 * the target and renames it over the target, so a reader of the path sees either the old content
 * or the new content whole.
 */
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

UniqueFd OpenForReading(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

// O_NONBLOCK keeps the open of a FIFO or device from waiting. The fstat check then refuses
// anything but a regular file with EINVAL.
UniqueFd OpenRegularFile(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) return {};
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return {};
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return {};
  }
  return file;
}

UniqueFd CreateForWriting(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!file) return {};
  // Non-blocking only for the open: a writer that outruns its reader waits rather than failing.
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return file;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  // SIGPIPE is blocked around the write and one it raised taken back, so a reader that went away is
  // an error like any other. A SIGPIPE already pending belongs to someone else and stays.
  sigset_t pipeSignal, previous, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  sigemptyset(&pending);
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  std::size_t written = 0;
  int failure = 0;
  // A short write is resumed from where it stopped, and EINTR retries the same write.
  while (written < size) {
    const ssize_t n = ::write(fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      break;
    }
    if (n == 0) {
      failure = EIO;  // a device that takes nothing would be asked for ever
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // A SIGPIPE pending now, when none was before, can only come from this write. A zero timeout
  // takes it back without waiting, and the loop repeats only when interrupted.
  if (failure == EPIPE && !alreadyPending) {
    const timespec now{};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  // The old mask comes back only after that SIGPIPE is consumed, so it never reaches a handler.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // On success failure is still 0, so errno is left at 0.
  errno = failure;
  return failure == 0;
}

// pread reads from offset 0 and leaves the descriptor's position as it was. On any failure bytes
// is emptied and errno tells why, with EFBIG when the file exceeds maxBytes.
bool ReadWholeFile(int fd, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  // A file that is already too large is refused before reading; one that grows while it is read is
  // caught below.
  struct stat st {};
  // A size of 0 (pipes, many /proc files) tells nothing, so such files are limited only by the
  // loop. Example: with maxBytes 100, a 150-byte file fails here.
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<std::size_t>(st.st_size) > maxBytes) {
    errno = EFBIG;
    return false;
  }
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) return true;
    // The check comes before appending, so bytes never exceeds maxBytes. A file of exactly
    // maxBytes is accepted, because the next pread returns 0.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      errno = EFBIG;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  bytes.clear();
  return false;
}

namespace {

// Negative sizes become 0. Character and block devices share Device, and sockets and anything else
// fall to Other.
FileStatus StatusFrom(const struct stat& st) {
  FileStatus status;
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (S_ISREG(st.st_mode)) {
    status.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    status.kind = FileKind::Directory;
  } else if (S_ISFIFO(st.st_mode)) {
    status.kind = FileKind::Fifo;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    status.kind = FileKind::Device;
  } else {
    status.kind = FileKind::Other;
  }
  return status;
}

}  // namespace

// Returns true both when the path exists (identity filled) and when it does not (identity reset).
// Returns false only for other stat errors, such as EACCES.
bool IdentifyPath(const std::string& path, FileStatus& identity) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    identity = FileStatus();
    // A name that leads nowhere (a dangling link too) is simply not there yet.
    return errno == ENOENT;
  }
  identity = StatusFrom(st);
  return true;
}

NativeHandle HandleOfStream(FILE* stream) { return ::fileno(stream); }

// Returns false with identity reset when the stream has no descriptor or fstat fails.
bool IdentifyStream(FILE* stream, FileStatus& identity) {
  identity = FileStatus();
  const int fd = ::fileno(stream);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  identity = StatusFrom(st);
  return true;
}

// Falls back to the path as given when realpath fails, for example for a name that does not exist
// yet. The buffer realpath allocated is freed here.
std::string ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

// O_EXCL makes the open fail with EEXIST when anything already has that name, so two creators
// never share one file.
UniqueFd CreateNewFile(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
}

UniqueFd OpenSpecialForWriting(const std::string& path) {
  // Non-blocking only for the open: a FIFO without a reader would otherwise hold it for ever.
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) return {};
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return {};
  return file;
}

// ENXIO is what a non-blocking write-only open returns for a FIFO with no reader, as in
// OpenSpecialForWriting.
std::string WriteOpenProblem(FileKind kind, int error) {
  if (kind == FileKind::Fifo && error == ENXIO) return "no process is reading the FIFO";
  return error != 0 ? std::strerror(error) : "unknown error";
}

// The stream takes over the descriptor only when fdopen succeeds. Otherwise the UniqueFd still
// closes it on return.
FILE* StreamForWriting(UniqueFd fd) {
  FILE* stream = ::fdopen(fd.Get(), "wb");
  if (stream != nullptr) fd.Release();
  return stream;
}

FILE* StreamForReading(UniqueFd fd) {
  FILE* stream = ::fdopen(fd.Get(), "r");
  if (stream != nullptr) fd.Release();
  return stream;
}

bool StatusOf(int fd, FileStatus& status) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  status = StatusFrom(st);
  return true;
}

// lstat describes a symbolic link itself rather than its target, unlike IdentifyPath and StatusOf.
bool StatusOfName(const std::string& path, FileStatus& status) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  status = StatusFrom(st);
  return true;
}

// O_NOFOLLOW refuses a final symbolic link, and O_NONBLOCK keeps a FIFO from holding the open.
// Anything not regular is closed again with EINVAL. Mode 0600 applies only when the file is
// created.
UniqueFd OpenForAppending(const std::string& path) {
  UniqueFd file(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY,
                       0600));
  if (!file) return {};
  FileStatus status;
  if (!StatusOf(file.Get(), status)) return {};
  if (status.kind != FileKind::Regular) {
    errno = EINVAL;
    return {};
  }
  return file;
}

// Returns the bytes read, fewer than size only at end of file, or -1 on an error. After an error,
// bytes read earlier in the loop are not counted.
std::int64_t ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool AppendAll(int fd, std::string_view bytes) { return WriteAll(fd, bytes.data(), bytes.size()); }

// Creates each folder up to every slash after the first character. "/a/b/c.txt" makes "/a" and
// then "/a/b". The last component is never created, and a folder that already exists is accepted.
bool MakeParentFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view bytes, FileStatus* written) {
  // A name of its own (mkostemp, 0600): two processes replacing the file at once each write their
  // own temporary whole, and the last rename wins.
  std::string temporary = path + ".XXXXXX";
  UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file) return false;
  FileStatus status;
  // The status comes from the temporary's descriptor before close, so *written describes the file
  // that the rename puts in place.
  bool ok = WriteAll(file.Get(), bytes.data(), bytes.size()) && StatusOf(file.Get(), status);
  // close runs even when writing failed, and a close error also fails the call.
  ok = ::close(file.Release()) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is saved because unlink may change it. The caller sees the write, close or rename
    // error.
    const int error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return false;
  }
  if (written != nullptr) *written = status;
  return true;
}

// The handle goes unused: on Linux, rename can replace a file that another descriptor still has
// open.
bool ReplaceHeldFile(const std::string& path, NativeHandle, std::string_view bytes, FileStatus* written) {
  return ReplaceFile(path, bytes, written);
}

}  // namespace Platform
