#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CaptureReport {

// The application processes a report keeps, at most. Each costs the summary three histograms
// (384 KiB), so a damaged file cannot make the report's memory grow without end; the summary, the
// timeline and the chart all keep this many, so the three show the same processes.
constexpr size_t kMaxApplicationProcesses = 64;

// What a report left out of a capture with more application processes than it keeps.
struct LeftOut {
  uint64_t frames = 0;      // EndFrameAppTiming events of the processes not kept
  uint64_t lostFrames = 0;  // LostFrame events naming them
  bool Any() const { return frames > 0 || lostFrames > 0; }
};

// The events that name an application process: its frames and its lost frames.
enum class ProcessEvent { Frame, LostFrame };

// The application processes of a capture in the order the report meets them (their first frame
// or lost frame), keyed as FocusTracker attributes frames: a process id, or none for the frames
// of a process the capture has not named yet. `Entry` has the members `known` and `processId`.
template <typename Entry>
class ProcessTable {
 public:
  // The entry of the process an `event` belongs to, added when it is new (`added` then true);
  // null when the table is full: the event is left out, and counted.
  Entry* Of(bool known, uint64_t processId, ProcessEvent event, bool& added) {
    added = false;
    for (Entry& entry : entries_) {
      if (entry.known == known && (!known || entry.processId == processId)) {
        return &entry;
      }
    }
    if (entries_.size() == kMaxApplicationProcesses) {
      ++(event == ProcessEvent::Frame ? leftOut_.frames : leftOut_.lostFrames);
      return nullptr;
    }
    added = true;
    Entry& entry = entries_.emplace_back();
    entry.known = known;
    entry.processId = known ? processId : 0;
    return &entry;
  }

  Entry* Of(bool known, uint64_t processId, ProcessEvent event) {
    bool added = false;
    return Of(known, processId, event, added);
  }

  // The capture has named the process of the frames without one (FocusTracker::Take): that entry
  // becomes the process's.
  void Adopt(uint64_t processId) {
    for (Entry& entry : entries_) {
      if (!entry.known) {
        entry.known = true;
        entry.processId = processId;
      }
    }
  }

  std::vector<Entry>& Entries() { return entries_; }
  const std::vector<Entry>& Entries() const { return entries_; }
  const LeftOut& LeftOutEvents() const { return leftOut_; }

 private:
  std::vector<Entry> entries_;
  LeftOut leftOut_;
};

}  // namespace CaptureReport
