#pragma once

// What the sample application does in one frame, decided from the session status, the time and
// the faults switched on. Pure bookkeeping, no runtime calls: the frame loop carries the plan out,
// and the tests can walk the policy through any sequence of statuses.

#include <cstdint>

#include "sim/app/fault_set.h"

namespace SampleApp {

inline constexpr int kFramesPerSecond = 90;
inline constexpr int64_t kOncePerSecondMs = 1000;

struct SessionFlags {
  bool visible = false;
  bool hmdPresent = false;
  bool hmdMounted = false;
  bool displayLost = false;
  bool shouldQuit = false;
  bool shouldRecenter = false;
};

struct FrameInput {
  int64_t frameIndex = 0;      // 0 on the first pass of the loop
  int64_t msSinceSession = 0;  // since vlm_Create returned
  SessionFlags status;
};

// Every end but Crash ends the session and exits 0.
enum class FrameEnd : uint8_t {
  None,               // go on
  QuitRequested,      // the runtime's should-quit flag
  QuitOnDisplayLost,  // quit-on-display-lost
  ExitUnasked,        // exit-after
  Crash,              // crash-after: abort
};

struct FramePlan {
  FrameEnd end = FrameEnd::None;  // when not None, nothing else of the plan applies
  bool clearRecenter = false;
  bool queryEye[2] = {false, false};  // vlm_GetRenderDesc, left and right
  bool commit = false;
  bool submit = false;
  uint32_t layerFlags = 0;       // vlmLayerHeader.Flags of the submitted layer
  bool followEyeOffsets = true;  // render pose = the eye offsets last queried
  bool readProperty = false;     // read-property: read it now
  bool provokeErrors = false;    // runtime-errors: make the bad calls now
};

class FramePolicy {
 public:
  explicit FramePolicy(const FaultSet& faults) : faults_(faults) {}

  // The plan for one frame. Frames come in order; the policy remembers what earlier frames did
  // (frames submitted, a display loss and its end, the last once-a-second actions).
  FramePlan Plan(const FrameInput& input);

 private:
  bool SubmitWanted(const FrameInput& input) const;
  bool CommitWanted(const FrameInput& input) const;
  bool OnceASecond(int64_t msSinceSession, int64_t& nextDueMs);

  FaultSet faults_;
  int64_t framesSubmitted_ = 0;
  bool displayLostSeen_ = false;
  bool displayReturned_ = false;
  int64_t nextPropertyReadMs_ = 0;
  int64_t nextErrorsMs_ = 0;
};

}  // namespace SampleApp
