#pragma once

#include <cstdint>
#include <string>

#include "capture-report/capture_event.h"

namespace CaptureReport {

// Why a capture could not be read: the message and where in the file (1-based line and column;
// 0 when the file could not be opened at all).
struct ReadError {
  std::string message;
  uint64_t line = 0;
  uint64_t column = 0;
};

// Reads the capture file at `path` as a stream and hands each event object of its "Events" array
// to `sink` in file order; memory stays the same whatever the file's size. The "Stats" object and
// members the report does not know are skipped.
//
// False with `error` filled for a file that is not a capture: not JSON, truncated, a value of the
// wrong type, an event of no known shape or without a member its shape needs, a number that is not
// finite or out of the clock's range, no events at all, or a refusal from the sink.
bool ReadCapture(const std::string& path, EventSink& sink, ReadError& error);

// The same for a capture held in memory (the fuzz target and the tests use it).
bool ReadCaptureText(const char* data, size_t size, EventSink& sink, ReadError& error);

// "PATH:LINE:COLUMN: MESSAGE" (or "PATH: MESSAGE" without a position), one line.
std::string FormatReadError(const std::string& path, const ReadError& error);

}  // namespace CaptureReport
