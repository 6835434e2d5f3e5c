#pragma once

#include <cstdint>
#include <cstdio>
#include <queue>
#include <string>
#include <vector>

#include "capture-report/capture_event.h"
#include "capture-report/focus_tracker.h"
#include "capture-report/process_table.h"
#include "platform/printf_format.h"

namespace CaptureReport {

// Writes a capture as Trace Event Format JSON ({"traceEvents": [...]}), the timeline format the
// Perfetto UI and chrome://tracing open:
//   - the compositor as process 1: its CPU composition work as slices ("composition", thread 1),
//     each VSync as an instant event (thread 2) and its lost frames as instant events;
//   - each application process as a process of its own (2, 3, ... in order of appearance): its
//     frames as slices from AppBeginRenderingTime to AppEndRenderingTime, its lost frames as
//     instant events and the frame interval (ms) as a counter;
//   - process and thread names as metadata events.
// Times are microseconds from the capture's first event; a slice that began before it is cut at
// 0. Slices are written in whole microseconds, their ends rounded as their starts are, so a frame
// that begins where the one before it ended shares that boundary exactly: the viewers replay a
// track's slices as a stack and would draw a partial overlap as a staircase. So on each track a
// slice starts no earlier than the one before it ended (cut at its start, or left out when nothing
// is left of it), and one of no length is drawn 1 µs long. The trace events are written in time order: they are held back until the capture has moved a
// second past them (a bounded window, so memory stays bounded), and one that arrives later than
// that is written at once.
//
// Frames are attributed to processes as in the summary (FocusTracker), and the same processes are
// kept (ProcessTable): when others are left out, a global instant event marks the first frame or
// lost frame left out.
class TraceExport final : public EventSink {
 public:
  // Writes to `out`, which stays the caller's.
  explicit TraceExport(FILE* out);

  bool OnEvent(const CaptureEvent& event, const char*& error) override;
  // Writes what is held back and ends the document. False when a write failed.
  bool Finish();
  // The reason (errno) of the first write that failed; 0 when none did.
  int WriteError() const { return writeError_; }

 private:
  enum class What : uint8_t { Frame, Composition, VSync, LostFrame, Interval, LeftOut };
  struct Item {
    double ts = 0;  // µs from the first event
    uint64_t sequence = 0;
    double end = 0;       // µs from the first event, slices
    double value = 0;     // ms, counters
    uint64_t index = 0;   // frame indices
    uint32_t pid = 0;
    What what = What::Frame;
  };
  struct Later {
    bool operator()(const Item& a, const Item& b) const {
      return a.ts != b.ts ? a.ts > b.ts : a.sequence > b.sequence;
    }
  };
  // The slices written on one thread of the trace so far: where the last one ended (µs).
  struct Lane {
    int64_t end = 0;
  };
  struct Track {
    bool known = false;
    bool named = false;  // its process_name is written: once, when the process is known
    uint64_t processId = 0;
    uint32_t pid = 0;
    bool hasPrevious = false;
    uint64_t previousIndex = 0;
    double previousEnd = 0;
    Lane frames;
  };

  Track* ApplicationTrack(bool known, uint64_t processId, ProcessEvent event, double time);
  void NameProcess(Track& track);
  Lane& LaneOf(const Item& item);
  // The slice's boundaries in whole µs on `lane`; false when nothing of it is left to draw.
  static bool Place(const Item& item, Lane& lane, int64_t& begin, int64_t& end);
  void Hold(Item item);
  void Release(double upTo);
  void Write(const Item& item);
  void Print(const char* format, ...) VLM_PRINTF_FORMAT(2, 3);
  void Separator();
  double Micros(double seconds) const { return (seconds - origin_) * 1e6; }

  FILE* out_;
  int writeError_ = 0;
  bool first_ = true;   // no trace event written yet
  bool started_ = false;  // the first capture event has been seen
  double origin_ = 0;
  double latest_ = 0;  // µs, the latest time the capture has reached
  uint64_t sequence_ = 0;
  FocusTracker focus_;
  ProcessTable<Track> tracks_;  // application process 2 + i is the i-th entry
  Lane composition_;
  std::priority_queue<Item, std::vector<Item>, Later> held_;
};

}  // namespace CaptureReport
