/*
 * Clears one test's facts and keeps the run-wide list of prohibited property names, each name
 * once, in order of first access.
 */
#include "certifier/validator/event_facts.h"

namespace TrcValidator {

void EventFacts::Reset() {
  sessionPid = 0;
  sessionCreatedTime = -1.0;
  sessionStatus.visible = false;
  sessionStatus.hmdPresent = false;
  sessionStatus.hmdMounted = false;
  sessionStatus.displayLost = false;
  sessionStatus.shouldQuit = false;
  sessionStatus.shouldRecenter = false;
  exitCode = Platform::kStillActive;
  eventsLost = false;
  sdkVersion = -1;
  framesSubmitted = 0;
  firstFrameDelay = -1.0;
  firstLayersChecked = false;
  nonHeadLockedLayerSeen = false;
  commits.Clear();
  renderDescCalls.Clear();
  iadChanges.Clear();
  for (auto& eye : eyeOffsets) eye[0] = eye[1] = eye[2] = 0.0f;
  lastLayerPoseValue = 0.0f;
  displayInterrupted = false;
  errorCount = 0;
  recenterPending = false;
  reportClientInfo = false;
  reportErrors = false;
}

void EventFacts::NoteProhibitedProperty(const std::string& name) {
  std::lock_guard<std::mutex> lock(prohibitedLock_);
  // A linear scan under the lock compares the name with every name already listed, so a repeated
  // access adds nothing.
  for (const std::string& seen : prohibitedProperties_) {
    if (seen == name) return;
  }
  prohibitedProperties_.push_back(name);
}

std::vector<std::string> EventFacts::ProhibitedProperties() const {
  std::lock_guard<std::mutex> lock(prohibitedLock_);
  // Returns a copy made under the lock, so the caller can read it while the event thread keeps
  // appending.
  return prohibitedProperties_;
}

}  // namespace TrcValidator
