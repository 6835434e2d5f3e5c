/*
 * Implements ReportOutput's open, write and commit cycle. Open picks a stream from what the path
 * is: the caller's standard output, a device or FIFO opened in place, or a new TARGET.partial
 * beside a regular or missing target. Commit flushes and closes it, then renames a partial file
 * over its target. Discard, called on every failure and by the destructor, closes the stream and
 * removes the partial file, so an output that fails or is abandoned leaves the target as it was.
 */
#include "capture-report/report_output.h"

#include <cerrno>
#include <cstring>

namespace CaptureReport {

namespace {

// The message for a known errno, otherwise a generic "write error".
std::string Reason(int error) { return error != 0 ? std::strerror(error) : "write error"; }

// Flushes `stream` and tells whether everything written to it got out; `error` holds errno then.
bool Flushed(FILE* stream, int& error) {
  // Cleared so that a successful fflush reports 0 rather than an earlier errno.
  errno = 0;
  const bool flushed = std::fflush(stream) == 0;
  error = errno;
  if (flushed && std::ferror(stream)) {
    // A write failed earlier; the stream does not keep its errno.
    error = error != 0 ? error : EIO;
    return false;
  }
  return flushed;
}

}  // namespace

ReportOutput::ReportOutput(std::string path, FILE* standardOutput)
    : path_(std::move(path)), standardOutput_(standardOutput) {}

ReportOutput::~ReportOutput() { Discard(); }

std::string ReportOutput::Name() const { return ToStandardOutput() ? "standard output" : path_; }

bool ReportOutput::Identify(Platform::FileStatus& identity) const {
  return ToStandardOutput() ? Platform::IdentifyStream(standardOutput_, identity)
                            : Platform::IdentifyPath(path_, identity);
}

bool ReportOutput::LeadsTo(const std::string& path) const {
  Platform::FileStatus file;
  Platform::FileStatus target;
  return Platform::IdentifyPath(path, file) && Identify(target) && file.SameFile(target);
}

FILE* ReportOutput::Open(std::string& problem) {
  if (ToStandardOutput()) {
    return standardOutput_;
  }
  Platform::FileStatus identity;
  // A missing path still identifies, with kind Missing, so failing here means the path could not
  // be examined at all.
  if (!Platform::IdentifyPath(path_, identity)) {
    problem = std::strerror(errno);
    return nullptr;
  }
  switch (identity.kind) {
    case Platform::FileKind::Fifo:
    case Platform::FileKind::Device:
    case Platform::FileKind::Other: {
      Platform::UniqueFd fd = Platform::OpenSpecialForWriting(path_);
      if (!fd) {
        problem = Platform::WriteOpenProblem(identity.kind, errno);
        return nullptr;
      }
      file_.reset(Platform::StreamForWriting(std::move(fd)));
      break;
    }
    case Platform::FileKind::Directory:
      problem = std::strerror(EISDIR);
      return nullptr;
    case Platform::FileKind::Regular:
    case Platform::FileKind::Missing: {
      // An existing file's link chain is resolved, so the rename replaces the file the links lead
      // to and keeps the links; a missing target is used as named.
      target_ = identity.kind == Platform::FileKind::Regular ? Platform::ResolvedPath(path_) : path_;
      const std::string partial = target_ + ".partial";
      Platform::UniqueFd fd = Platform::CreateNewFile(partial);
      if (!fd) {
        // Never reuse what is there: it may be someone's file, even the capture itself.
        problem = errno == EEXIST ? partial + " exists already (remove it if an earlier run left it)"
                                  : std::strerror(errno);
        return nullptr;
      }
      // Set only after the partial file was created here, so Discard never removes a file this run
      // did not make.
      partial_ = partial;
      file_.reset(Platform::StreamForWriting(std::move(fd)));
      break;
    }
  }
  if (!file_) {
    problem = std::strerror(errno);
    Discard();
    return nullptr;
  }
  return file_.get();
}

bool ReportOutput::Commit(int writeError, std::string& problem) {
  int error = 0;
  // For standard output the stream is only flushed; it stays the caller's and open.
  bool written = Flushed(ToStandardOutput() ? standardOutput_ : file_.get(), error);
  // An error the caller saw while writing overrides a flush that succeeded.
  if (writeError != 0) {
    written = false;
    error = writeError;
  }
  if (ToStandardOutput()) {
    if (!written) {
      problem = Reason(error);
    }
    return written;
  }
  errno = 0;
  // release() gives up ownership before fclose, so Discard cannot close the stream a second time.
  const bool closed = std::fclose(file_.release()) == 0;
  if (!written || !closed) {
    // A failed write is reported first; otherwise the error comes from fclose.
    problem = Reason(written ? errno : error);
    Discard();
    return false;
  }
  // Empty for devices and FIFOs, which were written in place and need no rename.
  if (!partial_.empty()) {
    if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
      problem = std::strerror(errno);
      Discard();
      return false;
    }
    // Cleared after the rename, so the destructor's Discard no longer touches that name.
    partial_.clear();
  }
  return true;
}

void ReportOutput::Discard() {
  file_.reset();
  if (!partial_.empty()) {
    std::remove(partial_.c_str());
    partial_.clear();
  }
}

}  // namespace CaptureReport
