#include "capture-report/trace_export.h"

#include <algorithm>

namespace CaptureReport {

namespace {

constexpr uint32_t kCompositorPid = 1;
constexpr uint32_t kCompositionTid = 1;
constexpr uint32_t kVSyncTid = 2;
constexpr uint32_t kFramesTid = 1;
constexpr double kWindowMicros = 1e6;
// At most this many trace events wait for their turn (about 5 MiB); beyond, the earliest goes at
// once, so a file whose times jump far ahead cannot make the report hold everything.
constexpr size_t kMaxHeld = 100000;
// More application tracks than this is a damaged file, not a session.
constexpr size_t kMaxTracks = 4096;

}  // namespace

TraceExport::TraceExport(FILE* out) : out_(out) {
  std::fputs("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[", out_);
  Separator();
  std::fprintf(out_,
               "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":0,\"args\":{\"name\":"
               "\"Compositor\"}}",
               kCompositorPid);
  Separator();
  std::fprintf(out_,
               "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":"
               "\"composition (CPU)\"}}",
               kCompositorPid, kCompositionTid);
  Separator();
  std::fprintf(out_,
               "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":"
               "\"VSync\"}}",
               kCompositorPid, kVSyncTid);
}

void TraceExport::Separator() {
  std::fputs(first_ ? "\n" : ",\n", out_);
  first_ = false;
}

TraceExport::Track* TraceExport::ApplicationTrack(bool known, uint64_t processId,
                                                  const char*& error) {
  for (Track& track : tracks_) {
    if (track.known == known && (!known || track.processId == processId)) {
      return &track;
    }
  }
  if (tracks_.size() == kMaxTracks) {
    error = "more than 4096 application processes";
    return nullptr;
  }
  Track& track = tracks_.emplace_back();
  track.known = known;
  track.processId = known ? processId : 0;
  track.pid = static_cast<uint32_t>(kCompositorPid + tracks_.size());
  NameProcess(track);
  Separator();
  std::fprintf(out_,
               "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":%u,\"args\":{\"name\":"
               "\"frames\"}}",
               track.pid, kFramesTid);
  return &track;
}

// A later name replaces an earlier one in the viewers.
void TraceExport::NameProcess(const Track& track) {
  Separator();
  if (track.known) {
    std::fprintf(out_,
                 "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":0,\"args\":{\"name\":"
                 "\"Application %llu\"}}",
                 track.pid, static_cast<unsigned long long>(track.processId));
  } else {
    std::fprintf(out_,
                 "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":%u,\"tid\":0,\"args\":{\"name\":"
                 "\"Application (no focus event in the capture)\"}}",
                 track.pid);
  }
}

bool TraceExport::OnEvent(const CaptureEvent& event, const char*& error) {
  if (!started_) {
    started_ = true;
    origin_ = event.time;
  }
  latest_ = std::max(latest_, Micros(event.time));
  if (focus_.Take(event)) {
    for (Track& track : tracks_) {
      if (!track.known) {
        track.known = true;
        track.processId = focus_.ProcessId();
        NameProcess(track);
      }
    }
  }
  Item item;
  switch (event.kind) {
    case EventKind::EndFrameAppTiming: {
      Track* track = ApplicationTrack(focus_.Known(), focus_.ProcessId(), error);
      if (track == nullptr) {
        return false;
      }
      item.what = What::Frame;
      item.pid = track->pid;
      item.index = event.appFrameIndex;
      item.ts = Micros(event.appBeginRenderingTime);
      item.duration = std::max(0.0, Micros(event.appEndRenderingTime) - item.ts);
      if (item.ts < 0) {
        item.duration = std::max(0.0, item.duration + item.ts);
        item.ts = 0;
      }
      Hold(item);
      if (track->hasPrevious && event.appFrameIndex > track->previousIndex) {
        Item interval;
        interval.what = What::Interval;
        interval.pid = track->pid;
        interval.ts = std::max(0.0, Micros(event.appEndRenderingTime));
        interval.value = (event.appEndRenderingTime - track->previousEnd) * 1000.0;
        Hold(interval);
      }
      track->hasPrevious = true;
      track->previousIndex = event.appFrameIndex;
      track->previousEnd = event.appEndRenderingTime;
      break;
    }
    case EventKind::AtwFrameStats:
      item.what = What::Composition;
      item.pid = kCompositorPid;
      item.ts = Micros(event.compositionCpuBegin);
      item.duration = std::max(0.0, Micros(event.compositionCpuEnd) - item.ts);
      if (item.ts < 0) {
        item.duration = std::max(0.0, item.duration + item.ts);
        item.ts = 0;
      }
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
      if (!event.compositor) {
        Track* track = ApplicationTrack(true, event.processId, error);
        if (track == nullptr) {
          return false;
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
  Release(latest_ - kWindowMicros);
  return true;
}

void TraceExport::Hold(Item item) {
  item.sequence = sequence_++;
  held_.push(item);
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

void TraceExport::Write(const Item& item) {
  Separator();
  switch (item.what) {
    case What::Frame:
      std::fprintf(out_,
                   "{\"name\":\"frame %llu\",\"ph\":\"X\",\"pid\":%u,\"tid\":%u,\"ts\":%.3f,"
                   "\"dur\":%.3f,\"args\":{\"AppFrameIndex\":%llu}}",
                   static_cast<unsigned long long>(item.index), item.pid, kFramesTid, item.ts,
                   item.duration, static_cast<unsigned long long>(item.index));
      break;
    case What::Composition:
      std::fprintf(out_,
                   "{\"name\":\"composition\",\"ph\":\"X\",\"pid\":%u,\"tid\":%u,\"ts\":%.3f,"
                   "\"dur\":%.3f}",
                   item.pid, kCompositionTid, item.ts, item.duration);
      break;
    case What::VSync:
      std::fprintf(out_,
                   "{\"name\":\"VSync\",\"ph\":\"i\",\"s\":\"t\",\"pid\":%u,\"tid\":%u,\"ts\":%.3f,"
                   "\"args\":{\"FrameIndex\":%llu}}",
                   item.pid, kVSyncTid, item.ts, static_cast<unsigned long long>(item.index));
      break;
    case What::LostFrame:
      std::fprintf(out_,
                   "{\"name\":\"lost frame\",\"ph\":\"i\",\"s\":\"p\",\"pid\":%u,\"tid\":%u,"
                   "\"ts\":%.3f}",
                   item.pid, item.pid == kCompositorPid ? kCompositionTid : kFramesTid, item.ts);
      break;
    case What::Interval:
      std::fprintf(out_,
                   "{\"name\":\"frame interval (ms)\",\"ph\":\"C\",\"pid\":%u,\"tid\":%u,"
                   "\"ts\":%.3f,\"args\":{\"ms\":%.3f}}",
                   item.pid, kFramesTid, item.ts, item.value);
      break;
  }
}

bool TraceExport::Finish() {
  while (!held_.empty()) {
    Write(held_.top());
    held_.pop();
  }
  std::fputs("\n]}\n", out_);
  return std::fflush(out_) == 0 && !std::ferror(out_);
}

}  // namespace CaptureReport
