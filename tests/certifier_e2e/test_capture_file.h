#pragma once

// A test's capture file as Certifier keeps it with --capture_dir, read back for the checks.

#include <optional>
#include <string>
#include <vector>

namespace CertifierE2E {

struct CapturedEvent {
  std::string name;
  double time = 0.0;
};

struct TestCaptureFile {
  std::vector<CapturedEvent> events;  // in file order
  bool hasStats = false;
  size_t Count(const std::string& name) const;
  std::vector<double> Times(const std::string& name) const;  // of the events so named, in order
};

// The capture at `path`; none when it is missing or not a whole capture document (one object with
// an "Events" array of named events with their time and a "Stats" object). `problem` says why.
std::optional<TestCaptureFile> ReadTestCapture(const std::string& path, std::string& problem);

}  // namespace CertifierE2E
