#pragma once

// What the event thread has learned about the session under test, and the few requests the main
// thread leaves for it. One record per run, inside the Validator.
//
// Ordering: every fact is one std::atomic (or a WatchedFact, which wraps one), read and written
// whole with sequentially consistent ordering; each is a fact of its own and no step depends on
// the order between two of them. Facts that must change together are one atomic value (the two
// commit counts, the two render-description counts, the two halves of the IAD answer). The facts
// a wait may be blocked on are WatchedFacts: their changes wake the waits through `signal`.
// Reset clears the facts of one test, on the main thread while no event thread runs, or on the
// thread that is ending the whole process. Two outlive it: the display-lost count, which its test
// resets itself, and the prohibited properties, which are the whole run's.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "certifier/validator/counter_pair.h"
#include "certifier/validator/fact_signal.h"
#include "certifier/validator/iad_changes.h"
#include "platform/process.h"

namespace TrcValidator {

// The session's status as the runtime last returned it: the event thread writes each flag, the
// main thread reads them.
struct SessionStatusFlags {
  std::atomic<bool> visible{false};
  std::atomic<bool> hmdPresent{false};
  std::atomic<bool> hmdMounted{false};
  std::atomic<bool> displayLost{false};
  std::atomic<bool> shouldQuit{false};
  std::atomic<bool> shouldRecenter{false};
};

struct EventFacts {
  EventFacts() = default;
  EventFacts(const EventFacts&) = delete;
  EventFacts& operator=(const EventFacts&) = delete;

  void Reset();

  // Wakes the main thread's waits when a WatchedFact below changes (declared before them).
  FactSignal signal;

  // --- the session
  // The event thread accepts the session (the SessionCreated rule) and ends it; main reads and resets.
  WatchedFact<uint64_t> sessionPid{signal, 0};
  std::atomic<double> sessionCreatedTime{-1.0};  // event thread writes once per session and reads
  SessionStatusFlags sessionStatus;               // event thread writes, main reads
  // The session owner's exit code: the event thread stores it on every pass, main reads (PollApp)
  // and marks a freshly launched application as running.
  WatchedFact<uint32_t> exitCode{signal, Platform::kStillActive};
  WatchedFact<bool> eventsLost{signal, false};  // event thread sets, main reads (PollApp)
  WatchedFact<int32_t> sdkVersion{signal, -1};  // event thread sets, main waits for it

  // --- frames
  std::atomic<int32_t> framesSubmitted{0};            // event thread counts, main reads and resets
  WatchedFact<double> firstFrameDelay{signal, -1.0};  // event thread sets once, main waits for it
  // Event thread sets with the first frame's layers; main reads once the first frame came.
  WatchedFact<bool> firstLayersChecked{signal, false};
  std::atomic<bool> nonHeadLockedLayerSeen{false};  // event thread sets, main reads after the first frame
  CounterPair commits;  // 0 while visible, 1 while not visible: event thread adds, main reads and clears
  int32_t CommitsVisible() const { return commits.Get(0); }
  int32_t CommitsNotVisible() const { return commits.Get(1); }

  // --- the IAD answer
  CounterPair renderDescCalls;  // per eye (0 left, 1 right): event thread adds, main reads and clears
  IadChanges iadChanges{signal};  // event thread notes the changes, main takes or clears both
  // The last values seen, compared by the event thread only; Reset clears them between tests.
  float eyeOffsets[2][3] = {};
  float lastLayerPoseValue = 0.0f;

  // --- the display and errors
  // Event thread sets (unplug, display-lost error) and clears (cable ready); main reads and resets.
  WatchedFact<bool> displayInterrupted{signal, false};
  std::atomic<int32_t> displayLostCount{0};  // event thread counts, main reads and resets
  std::atomic<int32_t> errorCount{0};        // event thread counts, main reads

  // --- what the main thread asks of the event thread
  WatchedFact<bool> recenterPending{signal, false};  // main sets before the request, event thread clears
  std::atomic<bool> reportClientInfo{false};  // main sets before the test, event thread reads
  std::atomic<bool> reportErrors{false};      // likewise

  // --- prohibited properties: the event thread appends (each name once), the property-access
  // test copies.
  void NoteProhibitedProperty(const std::string& name);
  std::vector<std::string> ProhibitedProperties() const;

 private:
  mutable std::mutex prohibitedLock_;
  std::vector<std::string> prohibitedProperties_;  // guarded by prohibitedLock_
};

}  // namespace TrcValidator
