/*
 * Streams capture events into a Trace Event Format JSON file as they arrive. OnEvent turns each
 * relevant event into an Item, and Hold pushes it onto a min-heap ordered by time and then by
 * arrival sequence. Release writes every held item that lies a full window (1 s) behind the latest
 * time seen, and Finish drains the rest, names any tracks still unnamed and closes the document.
 * Before printing, Write clips frame and composition slices against their lane's last end through
 * Place. Application tracks come from a ProcessTable fed by the FocusTracker, with pids given in
 * order of first appearance. Print keeps only the first write error.
 */
#include "capture-report/trace_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>

namespace CaptureReport {

namespace {

constexpr uint32_t kCompositorPid = 1;
constexpr uint32_t kCompositionTid = 1;
constexpr uint32_t kVSyncTid = 2;
constexpr uint32_t kFramesTid = 1;
// The hold-back window in µs. An item is written once the latest capture time is at least this far
// past its timestamp.
constexpr double kWindowMicros = 1e6;
// At most this many trace events wait for their turn (about 5 MiB); beyond, the earliest goes at
// once, so a file whose times jump far ahead cannot make the report hold everything.
constexpr size_t kMaxHeld = 100000;

}  // namespace

// The header and the compositor's metadata are written at once, so they come before every trace
// event and first_ is already false for all later elements.
TraceExport::TraceExport(FILE* out) : out_(out) {
  Print("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[");
  Separator();
  Print("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":0,\"args\":{\"name\":"
        "\"Compositor\"}}",
        kCompositorPid);
  Separator();
  Print("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":"
        "\"composition (CPU)\"}}",
        kCompositorPid, kCompositionTid);
  Separator();
  Print("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":"
        "\"VSync\"}}",
        kCompositorPid, kVSyncTid);
}

void TraceExport::Print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // A write counts as failed either when vfprintf returns a negative value or when the stream's
  // error flag is set.
  const bool failed = std::vfprintf(out_, format, arguments) < 0 || std::ferror(out_);
  va_end(arguments);
  // The stream keeps that a write failed, not why: the reason is kept from the first failure.
  if (failed && writeError_ == 0) {
    // If errno is 0, the failure is still recorded, as EIO.
    writeError_ = errno != 0 ? errno : EIO;
  }
}

void TraceExport::Separator() {
  // The first element starts on a new line with no comma, and every later one is prefixed with
  // ",\n", so the array stays valid JSON however many elements follow.
  Print(first_ ? "\n" : ",\n");
  first_ = false;
}

// Null for a process that is left out; the first such event is marked at `time`.
TraceExport::Track* TraceExport::ApplicationTrack(bool known, uint64_t processId, ProcessEvent event,
                                                  double time) {
  // This is read before Of, which may record this event as left out. Reading it first means the
  // marker is held only for the first event left out, since later calls already see Any() as true.
  const bool noneLeftOut = !tracks_.LeftOutEvents().Any();
  bool added = false;
  Track* found = tracks_.Of(known, processId, event, added);
  if (found == nullptr) {
    if (noneLeftOut) {
      Item item;
      item.what = What::LeftOut;
      item.pid = kCompositorPid;
      item.ts = std::max(0.0, Micros(time));
      Hold(item);
    }
    return nullptr;
  }
  if (!added) {
    return found;
  }
  Track& track = *found;
  // The entry count includes the new track, so the first track gets pid 1 + 1 = 2, the next 3, and
  // so on. LaneOf relies on this to index the entries back.
  track.pid = static_cast<uint32_t>(kCompositorPid + tracks_.Entries().size());
  // A track without a known process is not named yet. It gets its name when focus names it, or in
  // Finish.
  if (track.known) {
    NameProcess(track);
  }
  Separator();
  Print("{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":"
        "\"frames\"}}",
        track.pid, kFramesTid);
  return &track;
}

// A process is named once, with its final name: a track without a known process waits until a
// lost frame names it, or the end of the capture.
void TraceExport::NameProcess(Track& track) {
  // named is set first so that the loops in OnEvent and Finish skip this track afterwards.
  track.named = true;
  Separator();
  if (track.known) {
    Print("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":0,\"args\":{\"name\":"
          "\"Application %llu\"}}",
          track.pid, static_cast<unsigned long long>(track.processId));
  } else {
    Print("{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":0,\"args\":{\"name\":"
          "\"Application (no focus event in the capture)\"}}",
          track.pid);
  }
}

bool TraceExport::OnEvent(const CaptureEvent& event, const char*&) {
  if (!started_) {
    started_ = true;
    // Every later time is measured from this event, so an earlier timestamp, such as a frame begun
    // before it, becomes negative and is clamped to 0 where it is used.
    origin_ = event.time;
  }
  latest_ = std::max(latest_, Micros(event.time));
  // Adopt runs before the naming loop, so a track that has just become known is named with its
  // processId rather than as unknown.
  if (focus_.Take(event)) {
    tracks_.Adopt(focus_.ProcessId());
    for (Track& track : tracks_.Entries()) {
      if (!track.named) {
        NameProcess(track);
      }
    }
  }
  Item item;
  switch (event.kind) {
    case EventKind::EndFrameAppTiming: {
      Track* track = ApplicationTrack(focus_.Known(), focus_.ProcessId(), ProcessEvent::Frame,
                                      event.appBeginRenderingTime);
      if (track == nullptr) {
        break;
      }
      item.what = What::Frame;
      item.pid = track->pid;
      item.index = event.appFrameIndex;
      // Only the start is clamped. Place later takes the larger of end and ts, so a slice ending
      // before 0 becomes 1 µs long.
      item.ts = std::max(0.0, Micros(event.appBeginRenderingTime));
      item.end = Micros(event.appEndRenderingTime);
      Hold(item);
      // An interval is added only when the frame index advances. For example, ends at 1.000 s and
      // 1.011 s give 11.0 ms. A repeated or backward index adds no counter sample.
      if (track->hasPrevious && event.appFrameIndex > track->previousIndex) {
        Item interval;
        interval.what = What::Interval;
        interval.pid = track->pid;
        interval.ts = std::max(0.0, Micros(event.appEndRenderingTime));
        interval.value = (event.appEndRenderingTime - track->previousEnd) * 1000.0;
        Hold(interval);
      }
      // These are updated even when no interval was written, so the next interval is measured from
      // this frame.
      track->hasPrevious = true;
      track->previousIndex = event.appFrameIndex;
      track->previousEnd = event.appEndRenderingTime;
      break;
    }
    case EventKind::AtwFrameStats:
      item.what = What::Composition;
      item.pid = kCompositorPid;
      item.ts = std::max(0.0, Micros(event.compositionCpuBegin));
      item.end = Micros(event.compositionCpuEnd);
      Hold(item);
      break;
    case EventKind::VSync:
      item.what = What::VSync;
      item.pid = kCompositorPid;
      item.index = event.frameIndex;
      item.ts = std::max(0.0, Micros(event.vsyncTime));
      Hold(item);
      break;
    case EventKind::LostFrame: {
      item.what = What::LostFrame;
      item.pid = kCompositorPid;
      // A lost frame flagged as the compositor's stays on pid 1. Any other goes to its process's
      // track, taken as known because the event carries its processId.
      if (!event.compositor) {
        Track* track = ApplicationTrack(true, event.processId, ProcessEvent::LostFrame, event.time);
        if (track == nullptr) {
          break;
        }
        item.pid = track->pid;
      }
      item.ts = std::max(0.0, Micros(event.time));
      Hold(item);
      break;
    }
    default:
      break;
  }
  // Writes everything at least 1 s behind the latest time. For example, a latest time of 2,500,000
  // µs releases items with ts ≤ 1,500,000.
  Release(latest_ - kWindowMicros);
  return true;
}

void TraceExport::Hold(Item item) {
  // The sequence breaks ties, so items with the same ts are written in arrival order.
  item.sequence = sequence_++;
  held_.push(item);
  // Once the heap exceeds kMaxHeld, the earliest item is written at once, even if it lies inside
  // the window.
  if (held_.size() > kMaxHeld) {
    Write(held_.top());
    held_.pop();
  }
}

void TraceExport::Release(double upTo) {
  while (!held_.empty() && held_.top().ts <= upTo) {
    Write(held_.top());
    held_.pop();
  }
}

// Composition items use the single compositor lane. Frame items use their track's lane, at index
// pid − 2, the inverse of the pid assignment. Only slices reach this call.
TraceExport::Lane& TraceExport::LaneOf(const Item& item) {
  return item.what == What::Composition ? composition_
                                        : tracks_.Entries()[item.pid - kCompositorPid - 1].frames;
}

bool TraceExport::Place(const Item& item, Lane& lane, int64_t& begin, int64_t& end) {
  // Both ends rounded alike: a boundary two slices share stays one number.
  begin = std::llround(item.ts);
  end = std::llround(std::max(item.end, item.ts));
  // A slice of no length, or a reversed one, is drawn 1 µs long.
  if (end <= begin) {
    end = begin + 1;
  }
  // Clips the slice to start where the lane last ended. If the previous slice ended at 22, a slice
  // of 20..30 becomes 22..30, while 15..21 leaves nothing and returns false.
  begin = std::max(begin, lane.end);
  if (end <= begin) {
    return false;  // within what the track already shows (a frame reported late or twice)
  }
  lane.end = end;
  return true;
}

void TraceExport::Write(const Item& item) {
  int64_t begin = 0;
  int64_t end = 0;
  // Only slices go through Place. Instants and counters are written as they are.
  if ((item.what == What::Frame || item.what == What::Composition) &&
      !Place(item, LaneOf(item), begin, end)) {
    return;
  }
  Separator();
  switch (item.what) {
    case What::Frame:
      Print("{\"name\":\"frame %llu\",\"ph\":\"X\",\"pid\":%u,\"tid\":%u,\"ts\":%lld,"
            "\"dur\":%lld,\"args\":{\"AppFrameIndex\":%llu}}",
            static_cast<unsigned long long>(item.index), item.pid, kFramesTid,
            static_cast<long long>(begin), static_cast<long long>(end - begin),
            static_cast<unsigned long long>(item.index));
      break;
    case What::Composition:
      Print("{\"name\":\"composition\",\"ph\":\"X\",\"pid\":%u,\"tid\":%u,\"ts\":%lld,"
            "\"dur\":%lld}",
            item.pid, kCompositionTid, static_cast<long long>(begin),
            static_cast<long long>(end - begin));
      break;
    case What::VSync:
      // Instants and counters keep fractional microseconds (%.3f), unlike slices.
      Print("{\"name\":\"VSync\",\"ph\":\"i\",\"s\":\"t\",\"pid\":%u,\"tid\":%u,\"ts\":%.3f,"
            "\"args\":{\"FrameIndex\":%llu}}",
            item.pid, kVSyncTid, item.ts, static_cast<unsigned long long>(item.index));
      break;
    case What::LostFrame:
      Print("{\"name\":\"lost frame\",\"ph\":\"i\",\"s\":\"p\",\"pid\":%u,\"tid\":%u,"
            "\"ts\":%.3f}",
            item.pid, item.pid == kCompositorPid ? kCompositionTid : kFramesTid, item.ts);
      break;
    case What::Interval:
      Print("{\"name\":\"frame interval (ms)\",\"ph\":\"C\",\"pid\":%u,\"tid\":%u,"
            "\"ts\":%.3f,\"args\":{\"ms\":%.3f}}",
            item.pid, kFramesTid, item.ts, item.value);
      break;
    case What::LeftOut:
      // "s":"g" makes the instant global, so it is drawn across every track.
      Print("{\"name\":\"application processes after the first %zu left out from here\",\"ph\":\"i\","
            "\"s\":\"g\",\"pid\":%u,\"tid\":%u,\"ts\":%.3f}",
            kMaxApplicationProcesses, item.pid, kCompositionTid, item.ts);
      break;
  }
}

bool TraceExport::Finish() {
  // At the end, everything held is written in heap order, whatever the window.
  while (!held_.empty()) {
    Write(held_.top());
    held_.pop();
  }
  // Tracks whose process never became known are named here, with the "no focus event" name.
  for (Track& track : tracks_.Entries()) {
    if (!track.named) {
      NameProcess(track);
    }
  }
  Print("\n]}\n");
  // The stream is flushed only if no error is recorded yet, which keeps the first error's errno.
  if (writeError_ == 0 && std::fflush(out_) != 0) {
    writeError_ = errno != 0 ? errno : EIO;
  }
  // Returns false if any Print or the flush failed.
  return writeError_ == 0;
}

}  // namespace CaptureReport
