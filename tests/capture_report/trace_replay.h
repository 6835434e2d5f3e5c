#pragma once

// A trace viewer's reading of a Trace Event Format document: the slices ("ph":"X") of each track
// (pid and tid) in time order, replayed as a stack, as the viewers draw them. A slice that starts
// while another is open is taken to be inside it; one that ends after it would end the outer
// slice while it is still on top, which the viewers draw as a staircase to the trace's end.
//
//   const Json::Value trace = ...;
//   EXPECT_EQ(StackProblems(trace), std::vector<std::string>{});
//   EXPECT_EQ(TimelineProblems(trace), std::vector<std::string>{});

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CaptureReportTest {

struct Slice {
  std::string name;
  double ts = 0;  // µs, as the file has them
  double dur = 0;
  double End() const { return ts + dur; }
};

using Track = std::pair<int64_t, int64_t>;  // pid, tid

// The slices of each track, ordered as the viewers order them: by start, the longer first where
// two start together (it is taken to hold the other).
std::map<Track, std::vector<Slice>> SlicesByTrack(const Json::Value& trace);

// What the replay runs into, one line each: a slice of no length, and a slice ending while
// another one is on top of it. Empty for a trace every viewer draws as written.
std::vector<std::string> StackProblems(const Json::Value& trace);

// What keeps capture-report's timeline from reading as one frame after another: the stack
// problems, a slice starting before the one before it on its track has ended (nested or not), and
// a process named other than once.
std::vector<std::string> TimelineProblems(const Json::Value& trace);

}  // namespace CaptureReportTest
