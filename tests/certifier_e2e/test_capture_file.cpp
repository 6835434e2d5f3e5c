/*
 * Reads a JSON capture document back into a flat list of name and time events, and answers how
 * often a name occurs and at which times. ReadTestCapture needs one top-level object holding an
 * "Events" array, and notes whether a "Stats" object is present without requiring it. An event
 * either has a string "Name" with its "Time", or one of the keyed names whose own value is the
 * time. A non-object event or one of neither shape fails the whole read and leaves the reason in
 * `problem`.
 */
#include "tests/certifier_e2e/test_capture_file.h"

#include <json/reader.h>
#include <json/value.h>

#include <algorithm>
#include <iterator>
#include <fstream>
#include <memory>
#include <sstream>

namespace CertifierE2E {

namespace {
// The order matters: find_if takes the first listed key the event has, so an event carrying two of
// these keys is recorded under the earlier one.
const char* const kKeyedNames[] = {"AppCompositorFocus", "AppConnect",  "AppDisconnect",    "LatencyTiming",
                                   "EndFrameAppTiming",  "LostFrame",   "ClientConnectInfo"};
}  // namespace

size_t TestCaptureFile::Count(const std::string& name) const {
  return static_cast<size_t>(
      std::count_if(events.begin(), events.end(), [&name](const CapturedEvent& event) { return event.name == name; }));
}

std::vector<double> TestCaptureFile::Times(const std::string& name) const {
  std::vector<double> times;
  for (const CapturedEvent& event : events) {
    if (event.name == name) times.push_back(event.time);
  }
  return times;
}

std::optional<TestCaptureFile> ReadTestCapture(const std::string& path, std::string& problem) {
  std::ifstream file(path);
  if (!file) {
    problem = "no file " + path;
    return std::nullopt;
  }
  Json::Value document;
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  // On a parse failure, including trailing text after the document since failIfExtra is set,
  // jsoncpp writes its own error text into `problem`.
  if (!Json::parseFromStream(builder, file, &document, &problem)) return std::nullopt;
  if (!document.isObject() || !document["Events"].isArray()) {
    problem = "no \"Events\" array";
    return std::nullopt;
  }
  TestCaptureFile capture;
  capture.hasStats = document["Stats"].isObject();
  for (const Json::Value& event : document["Events"]) {
    if (!event.isObject()) {
      problem = "an event that is no object";
      return std::nullopt;
    }
    if (event["Name"].isString()) {
      // A named event without "Time" reads as a null value, whose asDouble gives 0.0 rather than
      // failing the read.
      capture.events.push_back({event["Name"].asString(), event["Time"].asDouble()});
      continue;
    }
    // The others carry their time under their own name.
    const auto keyed = std::find_if(std::begin(kKeyedNames), std::end(kKeyedNames),
                                    [&event](const char* name) { return event.isMember(name); });
    if (keyed == std::end(kKeyedNames)) {
      problem = "an event of no known shape";
      return std::nullopt;
    }
    capture.events.push_back({*keyed, event[*keyed].asDouble()});
  }
  return capture;
}

}  // namespace CertifierE2E
