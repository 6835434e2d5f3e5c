/*
 * Builds capture-file text for tests. Each maker turns one event into a JSON object with its keys
 * in a fixed order, and Capture joins these objects into an Events array followed by an empty
 * Stats object. Every time value goes through Number, so each double a test chooses reaches the
 * report's parser with all 17 significant digits.
 */
#include "tests/capture_report/capture_text.h"

#include <cstdio>

namespace CaptureReportTest {

std::string Number(double value) {
  char text[40];
  // %.17g prints enough significant digits to read back the same double, so 0.1 prints as
  // 0.10000000000000001. Forty bytes covers the longest such output, which includes a sign and an
  // exponent.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string VSync(double time, uint64_t index) {
  return "{\"FrameIndex\" : " + std::to_string(index) + ", \"Name\" : \"VSync\", \"Time\" : " +
         Number(time) + ", \"VSyncTime\" : " + Number(time) + "}";
}

std::string Frame(uint64_t index, double begin, double end, double reported, double gpuSeconds) {
  return "{\"AppBeginRenderingTime\" : " + Number(begin) + ", \"AppEndRenderingTime\" : " + Number(end) +
         ", \"AppFrameIndex\" : " + std::to_string(index) + ", \"AppGpuRenderDuration\" : " +
         (gpuSeconds == 0.0 ? std::string("0.0") : Number(gpuSeconds)) +
         ", \"EndFrameAppTiming\" : " + Number(reported) + "}";
}

std::string Composition(double begin, double end) {
  // The compositor event's Time is its end time, not its begin time.
  return "{\"ActualCpuCompositionBeginSec\" : " + Number(begin) + ", \"ActualCpuCompositionEndSec\" : " +
         Number(end) + ", \"Name\" : \"AtwFrameStats\", \"Time\" : " + Number(end) + "}";
}

std::string LostFrame(double time, uint64_t processId) {
  return "{\"Compositor\" : false, \"LostFrame\" : " + Number(time) +
         ", \"ProcessId\" : " + std::to_string(processId) + "}";
}

std::string Focus(double time, uint64_t processId) {
  return "{\"AppCompositorFocus\" : " + Number(time) + ", \"ProcessID\" : " + std::to_string(processId) + "}";
}

std::string Capture(const std::vector<std::string>& events) {
  std::string text = "{\"Events\" : [";
  for (size_t i = 0; i < events.size(); ++i) {
    // The first event goes on a new line right after the bracket, and each later one after a comma
    // and a new line. An empty list gives an empty array.
    text += (i == 0 ? "\n" : ",\n") + events[i];
  }
  return text + "\n], \"Stats\" : {}}\n";
}

}  // namespace CaptureReportTest
