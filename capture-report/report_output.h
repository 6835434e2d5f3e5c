#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/file.h"

namespace CaptureReport {

// Where a trace or a plot goes (-o FILE):
//   - "-": the program's standard output;
//   - a device or a FIFO: written as it is, nothing created or replaced;
//   - anything else: a regular file, written beside its target as TARGET.partial and renamed over
//     it once complete, so a bad capture or a full disk never leaves half an output in its place.
//     The target is the file the name's symbolic links lead to, so the links stay.
class ReportOutput {
 public:
  // `standardOutput` is the program's, for "-"; it stays the caller's.
  ReportOutput(std::string path, FILE* standardOutput);
  // Removes the partial file of an output that was not committed.
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  // The output as messages name it: the path, or "standard output".
  std::string Name() const;

  // What the output leads to before anything is written, for the check that it is no input.
  // False with errno set when that cannot be told.
  bool Identify(Platform::FileStatus& identity) const;

  // True when the output leads to the file at `path` (the same name, a link, another path to it),
  // so writing it would destroy that file; checked before anything is opened.
  bool LeadsTo(const std::string& path) const;

  // Opens the output; null with the reason in `problem`.
  FILE* Open(std::string& problem);

  // Completes the output: flushed, closed and (a regular file) renamed into place. False with the
  // reason in `problem` when it could not be completed, or when `writeError` (errno of a write the
  // caller saw fail; 0 for none) says it was not; a partial file is removed then.
  bool Commit(int writeError, std::string& problem);

 private:
  struct Closer {
    void operator()(FILE* file) const { std::fclose(file); }
  };

  bool ToStandardOutput() const { return path_ == "-"; }
  void Discard();

  std::string path_;
  FILE* standardOutput_;
  std::unique_ptr<FILE, Closer> file_;  // a device's, a FIFO's or the partial file's stream
  std::string target_;   // the regular file the partial one replaces; empty otherwise
  std::string partial_;  // exists while file_ writes it
};

}  // namespace CaptureReport
