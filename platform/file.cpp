#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

UniqueFd OpenForReading(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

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

bool ReadWholeFile(int fd, std::size_t maxBytes, std::string& bytes) {
  bytes.clear();
  // A file that is already too large is refused before reading; one that grows while it is read is
  // caught below.
  struct stat st {};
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

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  if (S_ISREG(st.st_mode)) {
    identity.kind = FileKind::Regular;
  } else if (S_ISDIR(st.st_mode)) {
    identity.kind = FileKind::Directory;
  } else if (S_ISFIFO(st.st_mode)) {
    identity.kind = FileKind::Fifo;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    identity.kind = FileKind::Device;
  } else {
    identity.kind = FileKind::Other;
  }
  return identity;
}

}  // namespace

bool IdentifyPath(const std::string& path, FileIdentity& identity) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    identity = FileIdentity();
    // A name that leads nowhere (a dangling link too) is simply not there yet.
    return errno == ENOENT;
  }
  identity = IdentityOf(st);
  return true;
}

bool IdentifyStream(FILE* stream, FileIdentity& identity) {
  identity = FileIdentity();
  const int fd = ::fileno(stream);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  identity = IdentityOf(st);
  return true;
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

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

std::string WriteOpenProblem(FileKind kind, int error) {
  if (kind == FileKind::Fifo && error == ENXIO) return "no process is reading the FIFO";
  return error != 0 ? std::strerror(error) : "unknown error";
}

FILE* StreamForWriting(UniqueFd fd) {
  FILE* stream = ::fdopen(fd.Get(), "wb");
  if (stream != nullptr) fd.Release();
  return stream;
}

}  // namespace Platform
