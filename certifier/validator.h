#pragma once

// The Validator record: everything a test needs to know about the application under test, and the
// run's own state (runtime, event stream, breaker box, results). One object lives for the whole run.
//
// Threads: the main thread runs the entry, the tests, the waits and the lifecycle; one event thread
// per test (BeginTest to CleanUpTest) turns realtime events into the facts below. Each field says
// who writes it and who reads it. A fact the event thread writes is a std::atomic read and written
// whole, with sequentially consistent ordering: each is one fact, and no step depends on the order
// between two of them. The facts a wait may be blocked on are WatchedFacts: their changes wake the
// waits through `facts`. Values that must change together (the two commit counts, the two render
// description counts, the two halves of the IAD answer) are one atomic each. The event thread may
// end the whole process (ExitRun) when the runtime refuses the frequent-events request; it quits
// the application first.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "certifier/breaker_box.h"
#include "certifier/certifier_timing.h"
#include "certifier/fact_signal.h"
#include "certifier/hub_remote_control.h"
#include "certifier/iad_changes.h"
#include "certifier/test_result.h"
#include "platform/module_list.h"
#include "platform/process.h"
#include "telemetry/event_stream_client.h"
#include "telemetry/telemetry_event.h"

namespace Platform {
class ConsoleKeys;
}  // namespace Platform

namespace TrcValidator {

// Results of PollApp and the waits.
inline constexpr int32_t ResultSuccess = 0;
inline constexpr int32_t ResultTimeout = -1003;
inline constexpr int32_t ResultEventsLost = -90011;
inline constexpr int32_t ResultAppCrashed = -100001;
inline constexpr int32_t ResultAppQuit = -100002;

// Two int32 counters in one 64-bit atomic: added to one at a time, cleared together by one store.
class CounterPair {
 public:
  void Add(int index) { bits_.fetch_add(index == 0 ? 1ull : 1ull << 32, std::memory_order_relaxed); }
  int32_t Get(int index) const {
    const uint64_t bits = bits_.load(std::memory_order_relaxed);
    return static_cast<int32_t>(index == 0 ? bits & 0xFFFFFFFFull : bits >> 32);
  }
  void Clear() { bits_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> bits_{0};
};

struct SessionStatusFlags {
  std::atomic<bool> visible{false};
  std::atomic<bool> hmdPresent{false};
  std::atomic<bool> hmdMounted{false};
  std::atomic<bool> displayLost{false};
  std::atomic<bool> shouldQuit{false};
  std::atomic<bool> shouldRecenter{false};
};

// How one bounded wait goes (Validator::WaitFor).
struct WaitRules {
  std::chrono::milliseconds limit{-1};  // below zero: no limit (an operator's prompt)
  bool watchApp = true;                  // PollApp on every pass; its problems end the wait
  bool letCleanQuitGoOn = false;         // an application that exits with 0 does not end the wait
  bool conditionFirst = false;           // the condition is checked before the application
  // For conditions outside the event stream (keys, the home framework's location): how often they
  // are checked again. Zero: only when a watched fact changes and at the limit.
  std::chrono::milliseconds recheckEvery{0};
};

class Validator {
 public:
  // Builds the home-framework link (which tries to connect at once), then Reset. `hubOptions`
  // and `timing` let tests shorten the response time-out and the limits; the run uses the defaults.
  explicit Validator(HubOptions hubOptions = HubOptions(), CertifierTiming timing = CertifierTiming());
  ~Validator();
  Validator(const Validator&) = delete;
  Validator& operator=(const Validator&) = delete;

  // --- the record
  void Reset();
  void SetLoadTime(int32_t ms);
  void SetApplicationPath(const std::string& path);
  void SetMaxTimeToFrame(double seconds) { maxTimeToFrame = seconds; }

  // --- one test's application (main thread)
  int32_t StartApplication(const std::string& path);  // 0 or the system error code
  bool BeginTest(bool skipLoadWait);
  void CleanUpTest();
  bool EndTest(const std::string& name, int32_t failed);
  int32_t QuitApplication();  // 0 or the system error code of the last failed termination step
  // The end of a run cut short by SIGINT, SIGTERM or SIGHUP (on the signal watcher's thread): the
  // application is asked to quit, then forced, the terminal is put back and the process ends with
  // 128 + the signal number.
  [[noreturn]] void EndOnSignal(int signalNumber);
  bool SetFakeIadEnabled(bool enable);
  bool SetFakeIad(float value);

  // --- health checks and waits (main thread)
  int32_t PollApp();
  // The one bounded wait: each pass checks the application (PollApp) and `done` in the order the
  // rules say, then the limit; between passes it sleeps until a watched fact changes, the recheck
  // interval passes or the limit comes. ResultSuccess when `done` held, ResultTimeout at the
  // limit, else PollApp's result.
  int32_t WaitFor(const std::function<bool()>& done, const WaitRules& rules);
  int32_t WaitForAppReady();
  int32_t WaitWhileRunning(int32_t ms);
  int32_t WaitWhileRunning(std::chrono::milliseconds window) { return WaitWhileRunning(static_cast<int32_t>(window.count())); }
  int32_t WaitForSessionEnd();
  int32_t WaitForRecenterHandled();
  int32_t WaitForSdkVersion();
  int32_t WaitForIadResponse();

  // --- realtime events (event thread)
  void EventThreadMain();
  void OnEvents(const VLM::Telemetry::TelemetryEvent* const* events, int32_t count);

  // --- the run (main thread)
  int32_t Initialize();
  int32_t InitializeRuntime();
  int32_t BeginRealtimeEvents();
  // Losses of the event stream within a test: the event thread notes the stream's count once its
  // first dispatch has taken what piled up between tests; after the thread has stopped, Report
  // prints "WARNING: <n> events were lost" when the count grew meanwhile.
  void NoteLostEventsBaseline();
  void ReportLostEvents();
  void PrintSummary() const;
  int32_t Shutdown();

  // --- no operator: standard input is at its end where the run needs one (operator_input.cpp).
  // Prints the ERROR line naming `avoidingOption` and ends the run as the other early ends do.
  [[noreturn]] void EndRunWithoutOperator(const std::string& avoidingOption);
  // Waits for one of the operator's keys; `pressed` reports and forgets a press. Without an
  // operator the run ends (naming --load_time_ms). With `watchApp`, an application that ends ends
  // the wait with PollApp's result; otherwise the result is ResultSuccess.
  int32_t WaitForOperatorKey(Platform::ConsoleKeys& keys, const char* what, bool watchApp,
                             const std::function<bool()>& pressed);

  // A copy of the prohibited property names seen so far, in order of first access.
  std::vector<std::string> ProhibitedProperties() const;
  // The exit code of the session owner as the event thread last read it.
  uint32_t ExitCode() const { return exitCode.load(std::memory_order_relaxed); }
  bool HasClientProcess() const;
  // Opens the session owner's process for the exit-code queries (closing the previous one).
  bool OpenClientProcess(uint64_t pid);
  // The modules of the session owner opened above, read through its pidfd so that a reused pid
  // never yields another program's modules; without one, those of sessionPid.
  Platform::ModuleList SessionOwnerModules() const;

  // --- fields (names as the tests and the event handling use them)
  const CertifierTiming timing;  // set at construction, read by every thread
  // Wakes the waits of the main thread when a WatchedFact below changes (declared before them).
  FactSignal facts;

  bool useBreaker = false;                  // main thread (entry, before the first test)
  std::unique_ptr<BreakerBox> breakerBox;   // main thread
  std::thread eventThread;                  // started and joined by the main thread
  std::atomic<bool> stopEvents{false};      // main writes, event thread reads: end the loop
  int32_t loadTimeMs = -1;  // -1: wait for the Enter key. Main thread.
  CounterPair renderDescCalls;  // per eye (0 left, 1 right): event thread adds, main reads and clears
  float eyeOffsets[2][3] = {};  // event thread while it runs; Reset (main) only while it does not
  IadChanges iadChanges{facts};  // event thread notes the changes, main takes or clears both
  float lastLayerPoseValue = 0.0f;  // like eyeOffsets
  // Event thread sets (unplug, display-lost error) and clears (cable ready); main reads and resets.
  WatchedFact<bool> displayInterrupted{facts, false};
  WatchedFact<bool> eventsLost{facts, false};  // event thread sets, main reads (PollApp)
  std::unique_ptr<VLM::Telemetry::EventStreamClient> eventStream;  // main creates; the event thread reads through it
  // The stream's lost count as the test's event thread began, -1 when not noted; written by the
  // event thread, taken by the main thread after joining it.
  std::atomic<int64_t> eventsLostBaseline{-1};
  Platform::ChildProcess processInfo;  // the launched application, owned while appStarted; see launchLock_
  bool appStarted = false;             // main thread
  // The session owner's exit code: the event thread stores it on every pass, main reads (PollApp).
  WatchedFact<uint32_t> exitCode{facts, Platform::kStillActive};
  std::string applicationPath;  // main thread
  std::atomic<double> sessionCreatedTime{-1.0};  // event thread writes and reads; Reset (main) clears
  WatchedFact<double> firstFrameDelay{facts, -1.0};  // event thread sets once, main waits for it
  double maxTimeToFrame = 0.0;  // seconds; main thread
  HubRemoteControl hubRemote;   // both threads; it serialises its own requests
  WatchedFact<uint64_t> sessionPid{facts, 0};  // event thread accepts and ends the session; main reads and resets
  SessionStatusFlags sessionStatus;  // event thread writes, main reads
  CounterPair commits;  // 0 while visible, 1 while not visible: event thread adds, main reads and clears
  std::atomic<int32_t> framesSubmitted{0};  // event thread counts, main reads and resets
  WatchedFact<bool> recenterPending{facts, false};  // main sets before the request, event thread clears
  WatchedFact<int32_t> sdkVersion{facts, -1};  // event thread sets, main waits for it
  std::atomic<bool> reportClientInfo{false};  // main sets before the test, event thread reads
  std::atomic<bool> reportErrors{false};      // likewise
  std::atomic<int32_t> errorCount{0};         // event thread counts, main reads
  std::atomic<int32_t> displayLostCount{0};   // event thread counts, main reads and resets
  WatchedFact<bool> firstLayersChecked{facts, false};  // event thread sets with the first frame's layers, main reads
  std::atomic<bool> nonHeadLockedLayerSeen{false};  // event thread sets, main reads after the first frame
  std::vector<TestResult> results;  // main thread

  int32_t CommitsVisible() const { return commits.Get(0); }
  int32_t CommitsNotVisible() const { return commits.Get(1); }

 private:
  friend struct EventRules;  // the event thread's handlers (event_handling.cpp)

  void HandleSessionCreated(const VLM::Telemetry::TelemetryEvent& event);
  void HandlePropertyAccess(const std::string& name);
  bool IsSessionEvent(uint64_t pid) const;
  bool IsClientOrLaunchedProcess(uint64_t pid) const;
  void RefreshExitCode();
  // Quits a launched application and ends the process with `status`, leaving no orphan behind.
  [[noreturn]] void ExitRun(int status);

  int GracefulQuitMs() const { return static_cast<int>(timing.gracefulQuit.count()); }

  bool quitReported_ = false;  // main thread: the clean exit was printed (PollApp), cleared by Reset

  // Held while processInfo is replaced or released (main or event thread) and by EndOnSignal for
  // its whole quit, so the signal watcher never uses a pidfd that is being closed.
  std::mutex launchLock_;

  // The session owner's process, opened by BeginTest on the main thread and read by the event
  // thread for its exit code.
  mutable std::mutex clientProcessLock_;
  Platform::ProcessWatch clientProcess_;
  // The accepted session's owner, opened by the event thread the moment the session is accepted
  // and used for the close request. Guarded by clientProcessLock_.
  Platform::ProcessWatch sessionOwner_;
  // Asks the session owner to close only when it is the launched application or one of its
  // descendants: the runtime may name any process, and no other is ever signalled. Returns the
  // owner's pid when it was asked, else 0. The caller holds clientProcessLock_ and keeps
  // processInfo in place.
  pid_t RequestCloseOfOwnSessionOwner();

  // Appended by the event thread, copied by the property-access test on the main thread.
  mutable std::mutex prohibitedLock_;
  std::vector<std::string> prohibitedProperties_;
};

}  // namespace TrcValidator
