#pragma once

#include <json/value.h>
#include <json/writer.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "telemetry/telemetry_event.h"

namespace Knobshell {

// A capture's JSON file: one object with the members "Events" (the event objects in delivery
// order) and "Stats". Events go to the file as they arrive rather than into a document held in
// memory, so a capture of any length needs no more memory than one event; the bytes are exactly
// those JsonCpp's stream writer with default settings writes for the whole document (tab
// indentation, members in ascending key order, reals with 17 significant digits, no final line
// feed).
//
// Not thread-safe: one thread at a time (the capture serialises its users).
class CaptureFile {
 public:
  CaptureFile();
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // Creates or truncates `path` and starts the document; false when it cannot be opened. A file
  // still open is closed as it stands (the capture finishes it first).
  bool Open(const std::string& path);
  bool IsOpen() const { return stream_.is_open(); }
  const std::string& Path() const { return path_; }

  void AppendEvent(const Json::Value& event);
  // The record's event object (see AppendCaptureEventText) written without building a value: the
  // same bytes as AppendEvent with CaptureEventJson's object. False, nothing written, for a type
  // the capture leaves out.
  bool AppendRecord(const VLM::Telemetry::TelemetryEvent& record);
  // Hands what has been written so far to the system.
  void Flush() {
    Spill();
    stream_.flush();
  }

  // Ends the document with `stats` as its "Stats" member and closes the file. False when any
  // write failed (the disk filled up, the device refused). Nothing happens when no file is open.
  bool Finish(const Json::Value& stats);

  // `value` as the same writer writes it on its own, e.g. the statistics shown to the user.
  std::string Format(const Json::Value& value);

 private:
  // Writes `value` as a member or element nested `depth` levels deep.
  void WriteNested(const Json::Value& value, int depth);
  // Moves the text gathered by AppendRecord to the stream.
  void Spill();

  std::unique_ptr<Json::StreamWriter> writer_;
  std::ostringstream scratch_;  // reused for every value
  std::string pending_;  // AppendRecord's text not yet in the stream; bounded by kSpillSize
  std::ofstream stream_;
  std::string path_;
  uint64_t eventCount_ = 0;
};

}  // namespace Knobshell
