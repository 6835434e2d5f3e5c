#pragma once

// Each test's evidence (--capture_dir DIR): the realtime events the Validator's event thread
// receives from a test's start to its verdict go to DIR/<test name>.json, in the capture file
// format Knobshell writes, with the test's frame statistics. A test that ends the run early still
// gets its file, finished and valid.
//
// The event thread only copies the records into a bounded buffer; a writer thread of the
// captures' own turns them into the file, so a slow disk never holds up the event rules, and a
// capture costs at most kMostPendingRecords records of memory. Records that find the buffer full
// are left out and counted as lost in the capture's statistics.
//
// Threads: StartTestCaptures, NameNextTestCapture, BeginTestCapture and EndTestCapture on the main
// thread; FeedTestCapture on the event thread; FinishTestCaptureEarly on whichever thread ends the
// run early. Without StartTestCaptures every call is a no-op.

#include <cstddef>
#include <cstdint>
#include <string>

#include "telemetry/telemetry_event.h"

namespace TrcValidator {

inline constexpr size_t kMostPendingRecords = 1 << 16;

// Captures go to `folder` (made when missing). False, with the reason in `problem`, when the folder
// cannot be made.
bool StartTestCaptures(const std::string& folder, std::string& problem);

// The test that begins next is `name`; its capture opens at BeginTestCapture.
void NameNextTestCapture(const std::string& name);
// The named test's capture opens: the events fed from now on are kept. Returns its path (empty
// when not capturing).
std::string BeginTestCapture();
// The events of a batch the event thread received.
void FeedTestCapture(const VLM::Telemetry::TelemetryEvent* const* events, int32_t count);
// The test has its verdict: its capture is finished, every event fed before written. A capture
// that could not be written in full is said on standard error as a WARNING.
void EndTestCapture();
// The run ends early: the open capture is finished, waiting for the writer a bounded time.
void FinishTestCaptureEarly();

}  // namespace TrcValidator
