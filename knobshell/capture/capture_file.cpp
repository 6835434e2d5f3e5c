#include "knobshell/capture/capture_file.h"

#include <string_view>

#include "knobshell/capture/capture_event_json.h"

namespace Knobshell {

namespace {

// AppendRecord's text goes to the stream in pieces of about this size.
constexpr size_t kSpillSize = 64 * 1024;

}  // namespace

CaptureFile::CaptureFile() : writer_(Json::StreamWriterBuilder().newStreamWriter()) {}

bool CaptureFile::Open(const std::string& path) {
  if (stream_.is_open()) {
    Spill();
    stream_.close();
  }
  stream_.clear();
  pending_.clear();
  eventCount_ = 0;
  path_ = path;
  stream_.open(path, std::ios::out | std::ios::trunc);
  if (!stream_.is_open()) {
    return false;
  }
  stream_ << "{\n\t\"Events\" : ";
  return true;
}

// The writer puts an array of objects on lines of its own: "[", then each element on a new line
// one level deeper, separated by ",", then "]" on a line of its own; an empty array is "[]".
void CaptureFile::AppendEvent(const Json::Value& event) {
  if (!stream_.is_open()) {
    return;
  }
  Spill();
  stream_ << (eventCount_ == 0 ? "\n\t[\n\t\t" : ",\n\t\t");
  WriteNested(event, 2);
  ++eventCount_;
}

bool CaptureFile::AppendRecord(const VLM::Telemetry::TelemetryEvent& record) {
  if (!stream_.is_open()) {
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

void CaptureFile::Spill() {
  if (!pending_.empty()) {
    stream_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
}

bool CaptureFile::Finish(const Json::Value& stats) {
  if (!stream_.is_open()) {
    return true;
  }
  Spill();
  stream_ << (eventCount_ == 0 ? "[]" : "\n\t]") << ",\n\t\"Stats\" : \n\t";
  WriteNested(stats, 1);
  stream_ << "\n}";
  stream_.close();
  const bool written = !stream_.fail();
  stream_.clear();
  return written;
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
    stream_.write(rest.data(), static_cast<std::streamsize>(lineEnd + 1));
    stream_.write(indent.data(), static_cast<std::streamsize>(indent.size()));
    rest.remove_prefix(lineEnd + 1);
  }
  stream_.write(rest.data(), static_cast<std::streamsize>(rest.size()));
}

}  // namespace Knobshell
