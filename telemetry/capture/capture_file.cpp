#include "telemetry/capture/capture_file.h"

#include <cerrno>
#include <string_view>
#include <system_error>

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

CaptureFile::CaptureFile() : writer_(Json::StreamWriterBuilder().newStreamWriter()) {}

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
void CaptureFile::AppendEvent(const Json::Value& event) {
  if (!file_.Valid()) {
    return;
  }
  pending_ += eventCount_ == 0 ? "\n\t[\n\t\t" : ",\n\t\t";
  WriteNested(event, 2);
  ++eventCount_;
  Spill();
}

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

bool CaptureFile::Finish(const Json::Value& stats) {
  if (!file_.Valid()) {
    return true;
  }
  pending_ += eventCount_ == 0 ? "[]" : "\n\t]";
  pending_ += ",\n\t\"Stats\" : \n\t";
  WriteNested(stats, 1);
  pending_ += "\n}";
  Spill();
  file_.Reset();
  return failure_.empty();
}

std::string CaptureFile::Format(const Json::Value& value) {
  scratch_.str(std::string());
  writer_->write(value, &scratch_);
  return scratch_.str();
}

// A nested value is written as on its own with every line after the first indented `depth` tabs
// further. A line feed inside a JSON string is written escaped, so every line feed in the output
// is one of the writer's own.
void CaptureFile::WriteNested(const Json::Value& value, int depth) {
  const std::string text = Format(value);
  const std::string_view indent = std::string_view("\t\t\t\t").substr(0, static_cast<size_t>(depth));
  std::string_view rest(text);
  for (size_t lineEnd = rest.find('\n'); lineEnd != std::string_view::npos;
       lineEnd = rest.find('\n')) {
    pending_.append(rest.data(), lineEnd + 1);
    pending_.append(indent);
    rest.remove_prefix(lineEnd + 1);
  }
  pending_.append(rest);
}

}  // namespace VLM::Telemetry
