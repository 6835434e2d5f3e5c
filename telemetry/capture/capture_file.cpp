#include "telemetry/capture/capture_file.h"

#include <cerrno>

#include "telemetry/capture/capture_event_json.h"
#include "platform/file.h"

namespace VLM::Telemetry {

namespace {

// AppendRecord's text goes to the file in pieces of about this size.
constexpr size_t kSpillSize = 64 * 1024;

// The reason for a failed open or write of `path`, from the error code the system gave.
std::string FailureText(const std::string& path, int code) {
  Platform::FileStatus status;
  if (!Platform::IdentifyPath(path, status)) status = Platform::FileStatus();
  return Platform::WriteOpenProblem(status.kind, code);
}

}  // namespace

bool CaptureFile::Open(const std::string& path) {
  if (file_.Valid()) {
    Spill();
    file_.Reset();
  }
  pending_.clear();
  failure_.clear();
  eventCount_ = 0;
  path_ = path;
  file_ = Platform::CreateForWriting(path);
  if (!file_.Valid()) {
    failure_ = FailureText(path, errno);
    return false;
  }
  pending_ = "{\n\t\"Events\" : ";
  return true;
}

// The writer puts an array of objects on lines of its own: "[", then each element on a new line
// one level deeper, separated by ",", then "]" on a line of its own; an empty array is "[]".
bool CaptureFile::AppendRecord(const TelemetryEvent& record) {
  if (!file_.Valid()) {
    return false;
  }
  const size_t before = pending_.size();
  pending_ += eventCount_ == 0 ? "\n\t[\n\t\t" : ",\n\t\t";
  if (!AppendCaptureEventText(record, 2, pending_)) {
    pending_.resize(before);
    return false;
  }
  ++eventCount_;
  if (pending_.size() >= kSpillSize) {
    Spill();
  }
  return true;
}

// After the first failed write nothing more is written: the document is broken already, and a
// device that refused once may take a later piece and hide the gap.
void CaptureFile::Spill() {
  if (!pending_.empty() && file_.Valid() && failure_.empty() &&
      !Platform::WriteAll(file_.Get(), pending_.data(), pending_.size())) {
    failure_ = FailureText(path_, errno);
  }
  pending_.clear();
}

// A member whose value is a non-empty object has that object on a line of its own.
bool CaptureFile::Finish(const CaptureObject& stats) {
  if (!file_.Valid()) {
    return true;
  }
  pending_ += eventCount_ == 0 ? "[]" : "\n\t]";
  pending_ += stats.Size() == 0 ? ",\n\t\"Stats\" : " : ",\n\t\"Stats\" : \n\t";
  stats.Write(1, pending_);
  pending_ += "\n}";
  Spill();
  file_.Reset();
  return failure_.empty();
}

}  // namespace VLM::Telemetry
