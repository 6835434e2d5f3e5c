#pragma once

// Capture files written out as text, one maker per event shape the report reads, for captures
// whose figures a test chooses: times in seconds on the runtime's clock, printed in full.
//   Capture({Focus(1.0, 4242), Frame(1, 1.000, 1.011, 1.0113), VSync(1.011, 90)})

#include <cstdint>
#include <string>
#include <vector>

namespace CaptureReportTest {

// `value` with every digit it holds.
std::string Number(double value);

std::string VSync(double time, uint64_t index);
// An application frame rendered from `begin` to `end`, its event arriving at `reported`.
std::string Frame(uint64_t index, double begin, double end, double reported, double gpuSeconds = 0.0);
// The compositor's CPU work from `begin` to `end`.
std::string Composition(double begin, double end);
// An application's lost frame, naming its process.
std::string LostFrame(double time, uint64_t processId);
// The process gets the compositor's focus: the frames after it are its own.
std::string Focus(double time, uint64_t processId);

// The events as a capture file.
std::string Capture(const std::vector<std::string>& events);

}  // namespace CaptureReportTest
