#pragma once

#include <cstdint>

#include "capture-report/capture_event.h"

namespace CaptureReport {

// Which application process the frames at this point of a capture belong to. The application
// timing events carry no process id: a frame belongs to the process that last got compositor
// focus. A capture begun while an application was already in front has no focus event for it;
// the first lost frame of an application then names it, and the frames so far are taken to be
// that process's (Take reports the adoption, so the caller can relabel them).
class FocusTracker {
 public:
  // Follows `event`; true when it named the process of the frames seen so far without one.
  bool Take(const CaptureEvent& event) {
    if (event.kind == EventKind::AppCompositorFocus) {
      known_ = true;
      processId_ = event.processId;
    } else if (event.kind == EventKind::LostFrame && !event.compositor && !known_) {
      known_ = true;
      processId_ = event.processId;
      return true;
    }
    return false;
  }

  bool Known() const { return known_; }
  uint64_t ProcessId() const { return processId_; }

 private:
  bool known_ = false;
  uint64_t processId_ = 0;
};

}  // namespace CaptureReport
