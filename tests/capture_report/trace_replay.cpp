/*
 * Turns a parsed Trace Event Format document into per-track lists of complete slices and checks
 * them as a viewer would draw them. SlicesByTrack groups and sorts the slices, and each checker
 * calls it again. StackProblems replays each track as a stack. TimelineProblems adds to that a
 * check of neighbouring slices and a count of process_name metadata per pid. Each problem is one
 * line built by Describe.
 */
#include "tests/capture_report/trace_replay.h"

#include <algorithm>
#include <sstream>

namespace CaptureReportTest {

namespace {

// Times print with three decimals in a half-open interval, e.g. ts 100.5 and dur 11.112 give
// [100.500, 111.612).
std::string Describe(const Track& track, const Slice& slice) {
  std::ostringstream text;
  text.setf(std::ios::fixed);
  text.precision(3);
  text << "pid " << track.first << " tid " << track.second << ": \"" << slice.name << "\" ["
       << slice.ts << ", " << slice.End() << ")";
  return text.str();
}

}  // namespace

std::map<Track, std::vector<Slice>> SlicesByTrack(const Json::Value& trace) {
  std::map<Track, std::vector<Slice>> tracks;
  for (const Json::Value& event : trace["traceEvents"]) {
    if (event["ph"] != "X") {
      continue;
    }
    Slice slice;
    slice.name = event["name"].asString();
    slice.ts = event["ts"].asDouble();
    slice.dur = event["dur"].asDouble();
    tracks[{event["pid"].asInt64(), event["tid"].asInt64()}].push_back(slice);
  }
  for (auto& [track, slices] : tracks) {
    std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) {
      // Longer first on equal starts, so an enclosing slice is pushed before the ones it holds.
      // stable_sort keeps file order for exact duplicates.
      return a.ts != b.ts ? a.ts < b.ts : a.dur > b.dur;
    });
  }
  return tracks;
}

std::vector<std::string> StackProblems(const Json::Value& trace) {
  std::vector<std::string> problems;
  for (const auto& [track, slices] : SlicesByTrack(trace)) {
    std::vector<const Slice*> open;  // the stack, the innermost last
    for (const Slice& slice : slices) {
      // A slice of zero or negative length is reported, but it still goes through the stack replay
      // below.
      if (!(slice.dur > 0)) {
        problems.push_back(Describe(track, slice) + " has no length");
      }
      // Pops every slice ending at or before this start, so back-to-back frames that only touch do
      // not count as nested.
      while (!open.empty() && open.back()->End() <= slice.ts) {
        open.pop_back();
      }
      if (!open.empty() && slice.End() > open.back()->End()) {
        // The outer slice ends first, with this one still on top of it.
        problems.push_back(Describe(track, *open.back()) + " ends while " + Describe(track, slice) +
                           " is on top of it");
        // The overlapping slice is not pushed, so each staircase is reported once and later slices
        // are checked against the remaining stack.
        continue;
      }
      open.push_back(&slice);
    }
  }
  return problems;
}

std::vector<std::string> TimelineProblems(const Json::Value& trace) {
  std::vector<std::string> problems = StackProblems(trace);
  for (const auto& [track, slices] : SlicesByTrack(trace)) {
    for (size_t i = 1; i < slices.size(); ++i) {
      // Unlike the stack replay, any start before the previous end counts here, even a slice fully
      // nested in the one before.
      if (slices[i].ts < slices[i - 1].End()) {
        problems.push_back(Describe(track, slices[i]) + " starts before " + Describe(track, slices[i - 1]) +
                           " ends");
      }
    }
  }
  std::map<int64_t, int> names;
  for (const Json::Value& event : trace["traceEvents"]) {
    if (event["ph"] == "M" && event["name"] == "process_name") {
      ++names[event["pid"].asInt64()];
    }
  }
  for (const Json::Value& event : trace["traceEvents"]) {
    // A pid seen only in non-metadata events gets a count of zero, so it is reported as named 0
    // times.
    if (event["ph"] != "M" && names.find(event["pid"].asInt64()) == names.end()) {
      names[event["pid"].asInt64()] = 0;
    }
  }
  for (const auto& [pid, count] : names) {
    if (count != 1) {
      problems.push_back("pid " + std::to_string(pid) + " is named " + std::to_string(count) + " times");
    }
  }
  return problems;
}

}  // namespace CaptureReportTest
