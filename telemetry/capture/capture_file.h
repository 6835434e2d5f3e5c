#pragma once

#include <cstdint>
#include <string>

#include "platform/unique_fd.h"
#include "telemetry/capture/capture_object.h"
#include "telemetry/telemetry_event.h"

namespace VLM::Telemetry {

// A capture's JSON file: one object with the members "Events" (the event objects in delivery
// order) and "Stats". Events go to the file as they arrive rather than into a document held in
// memory, so a capture of any length needs no more memory than one event; the bytes are exactly
// those JsonCpp's stream writer with default settings writes for the whole document (tab
// indentation, members in ascending key order, reals with 17 significant digits, no final line
// feed), written without JsonCpp (see CaptureObject).
//
// Not thread-safe: one thread at a time (the capture serialises its users).
class CaptureFile {
 public:
  CaptureFile() = default;
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // Creates or truncates `path` and starts the document; false when it cannot be opened (Failure
  // says why). A FIFO is written as a file is, provided a process reads it already: one without a
  // reader fails at once rather than waiting for one. A file still open is closed as it stands
  // (the capture finishes it first).
  bool Open(const std::string& path);
  bool IsOpen() const { return file_.Valid(); }
  const std::string& Path() const { return path_; }
  // Why the last Open failed or the file could not be written in full, in words ("Is a
  // directory", "No space left on device"); empty while nothing has failed.
  const std::string& Failure() const { return failure_; }

  // Writes the record's event object (see CaptureEventObject) as the next element of "Events".
  // False, nothing written, for a type the capture leaves out.
  bool AppendRecord(const TelemetryEvent& record);
  // Hands what has been written so far to the system.
  void Flush() { Spill(); }

  // Ends the document with `stats` as its "Stats" member and closes the file. False when any
  // write failed (the disk filled up, the device refused, the FIFO's reader went away); the
  // writes after a failure are left out. Nothing happens when no file is open.
  bool Finish(const CaptureObject& stats);

 private:
  // Moves the text gathered so far to the file.
  void Spill();

  // The document's text not yet in the file: AppendRecord's is bounded by kSpillSize, and
  // Finish's is spilt before it returns.
  std::string pending_;
  Platform::UniqueFd file_;
  std::string path_;
  std::string failure_;
  uint64_t eventCount_ = 0;
};

}  // namespace VLM::Telemetry
