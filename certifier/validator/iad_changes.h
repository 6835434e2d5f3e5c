#pragma once

// The answer to an inter-axial distance change as one atomic value: the eye offset of a render
// description changed, and after that the render pose of a submitted layer. The event thread sets
// the two in that order; the main thread takes both at once, so neither a clear nor a take can
// fall between the two and leave a pose change standing without the offset change it followed.

#include <atomic>
#include <cstdint>

#include "certifier/validator/fact_signal.h"

namespace TrcValidator {

class IadChanges {
 public:
  explicit IadChanges(FactSignal& signal) : signal_(signal) {}
  IadChanges(const IadChanges&) = delete;
  IadChanges& operator=(const IadChanges&) = delete;

  // Event thread.
  void NoteEyeOffsetChanged() { Set(kEyeOffset); }
  // Counts only after an eye offset change.
  void NoteRenderPoseChanged() {
    uint8_t bits = bits_.load();
    while ((bits & kEyeOffset) != 0 && (bits & kRenderPose) == 0) {
      if (bits_.compare_exchange_weak(bits, bits | kRenderPose)) {
        signal_.Notify();
        return;
      }
    }
  }

  bool EyeOffsetChanged() const { return (bits_.load() & kEyeOffset) != 0; }
  bool RenderPoseChanged() const { return (bits_.load() & kRenderPose) != 0; }

  // Main thread: true, and both cleared, when both changes have been seen.
  bool TakeBoth() {
    uint8_t both = kEyeOffset | kRenderPose;
    return bits_.compare_exchange_strong(both, 0);
  }
  void Clear() { bits_.store(0); }

 private:
  static constexpr uint8_t kEyeOffset = 1;
  static constexpr uint8_t kRenderPose = 2;

  void Set(uint8_t bit) {
    if ((bits_.fetch_or(bit) & bit) == 0) signal_.Notify();
  }

  FactSignal& signal_;
  std::atomic<uint8_t> bits_{0};
};

}  // namespace TrcValidator
