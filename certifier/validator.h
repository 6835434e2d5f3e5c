#pragma once

// The Validator record: everything a test needs to know about the application under test, and the
// run's own state (runtime, event stream, breaker box, results). One object lives for the whole run.
//
// Threads: the main thread runs the entry, the tests, the waits and the lifecycle; one event thread
// per test (BeginTest to CleanUpTest) turns realtime events into the facts below. Every field both
// threads touch is a std::atomic read and written whole: each is a single fact, and no step depends
// on the order between two of them, so relaxed ordering suffices (the waits poll them). The two
// pairs of counters that tests clear together live in one 64-bit atomic each, so one store clears
// both and no event can fall between the two clears.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "certifier/breaker_box.h"
#include "certifier/hub_remote_control.h"
#include "certifier/test_result.h"
#include "platform/module_list.h"
#include "platform/process.h"
#include "telemetry/event_stream_client.h"
#include "telemetry/telemetry_event.h"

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

class Validator {
 public:
  // Builds the home-framework link (which tries to connect at once), then Reset. `hubOptions`
  // lets tests shorten the response time-out; the run uses the defaults.
  explicit Validator(HubOptions hubOptions = HubOptions());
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
  int32_t WaitForAppReady();
  int32_t WaitWhileRunning(int32_t ms);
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

  // --- the HDMI connection: the breaker box, or the operator (false only when the box failed)
  bool ConnectHdmi();
  bool DisconnectHdmi();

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
  bool useBreaker = false;
  std::unique_ptr<BreakerBox> breakerBox;
  std::thread eventThread;
  std::atomic<bool> stopEvents{false};
  int32_t loadTimeMs = -1;  // -1: wait for the Enter key
  CounterPair renderDescCalls;  // per eye: 0 left, 1 right
  float eyeOffsets[2][3] = {};  // event thread only
  std::atomic<bool> eyeOffsetChanged{false};
  float lastLayerPoseValue = 0.0f;  // event thread only
  std::atomic<bool> renderPoseChanged{false};
  std::atomic<bool> displayInterrupted{false};
  std::atomic<bool> eventsLost{false};
  std::unique_ptr<VLM::Telemetry::EventStreamClient> eventStream;
  // The stream's lost count as the test's event thread began, -1 when not noted; written by the
  // event thread, taken by the main thread after joining it.
  std::atomic<int64_t> eventsLostBaseline{-1};
  Platform::ChildProcess processInfo;  // the launched application, owned while appStarted
  bool appStarted = false;
  std::atomic<uint32_t> exitCode{Platform::kStillActive};
  std::string applicationPath;
  std::atomic<double> sessionCreatedTime{-1.0};
  std::atomic<double> firstFrameDelay{-1.0};
  double maxTimeToFrame = 0.0;  // seconds
  HubRemoteControl hubRemote;
  std::atomic<uint64_t> sessionPid{0};
  SessionStatusFlags sessionStatus;
  CounterPair commits;  // 0 while visible, 1 while not visible
  std::atomic<int32_t> framesSubmitted{0};
  std::atomic<bool> recenterPending{false};
  std::atomic<int32_t> sdkVersion{-1};
  std::atomic<bool> reportClientInfo{false};
  std::atomic<bool> reportErrors{false};
  std::atomic<int32_t> errorCount{0};
  std::atomic<int32_t> displayLostCount{0};
  std::atomic<bool> firstLayersChecked{false};
  std::atomic<bool> nonHeadLockedLayerSeen{false};
  std::vector<TestResult> results;

  int32_t CommitsVisible() const { return commits.Get(0); }
  int32_t CommitsNotVisible() const { return commits.Get(1); }

 private:
  void HandleSessionCreated(const VLM::Telemetry::TelemetryEvent& event);
  void HandlePropertyAccess(const std::string& name);
  bool IsSessionEvent(uint64_t pid) const;
  bool IsClientOrLaunchedProcess(uint64_t pid) const;
  void RefreshExitCode();
  // Quits a launched application and ends the process with `status`, leaving no orphan behind.
  [[noreturn]] void ExitRun(int status);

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
