#pragma once

// A small capture written by Knobshell's capture code, with figures worked out by hand:
//   - the display at 100 Hz (VSync every 10 ms, so frames over 15 ms missed a vsync);
//   - one application frame before any focus event (the unknown process);
//   - process 100 in focus: frames 1, 2, 3, 4, 6 ending at +10, +20, +32, +40, +60 ms, so
//     intervals 10, 12, 8, 20 ms (p50 10, p90 20, p99 20, max 20; one over budget), CPU times 2,
//     3, 4, 1, 5 ms, GPU times 1.0, 1.5, 2.0, 0.5, 3.0 ms, one gap with one frame missing;
//   - process 200 in focus: frames 1, 2, 3 ending at +70, +81, +90 ms (intervals 11 and 9 ms),
//     CPU 2 ms and GPU 1 ms each, one lost frame;
//   - the compositor: frames 0, 1, 2, 4 (one gap, one missing), CPU 0.5 and 0.7 ms, distortion
//     GPU 1.2 ms twice, one lost frame.
// The capture runs from 10.000 s to 10.095 s: 95 ms.

#include <string>

namespace CaptureReportTest {

constexpr double kStart = 10.0;

// Writes the capture to `path`; false when it could not be written.
bool WriteSmallCapture(const std::string& path);

}  // namespace CaptureReportTest
