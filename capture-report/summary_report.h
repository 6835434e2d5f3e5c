#pragma once

#include <string>

#include "capture-report/capture_analysis.h"

namespace CaptureReport {

// The summary as an aligned plain-text table, e.g.
//   capture.json: 3.812 s, 2082 events
//   display: 90.00 Hz, frame budget 11.111 ms (from 343 VSync events)
//
//   application process 4242: 340 frames, 2 over budget, 0 lost, 1 gap (3 frames missing)
//                       p50       p90       p99       max
//     frame interval    11.110    11.200    11.985    12.100  ms
//   ...
// When the capture has more application processes than the report keeps, a line after the last
// one says how much of the others was left out.
std::string SummaryText(const std::string& path, const CaptureAnalysis& analysis);

// The same figures as one JSON object (milliseconds for durations, seconds for the duration);
// "leftOut" only when processes were left out.
std::string SummaryJson(const std::string& path, const CaptureAnalysis& analysis);

// "application process 4242", or "application (no focus event in the capture)".
std::string ProcessLabel(const ProcessFrames& process);

}  // namespace CaptureReport
