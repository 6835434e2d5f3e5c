#pragma once

// The Validator record: one object lives for the whole run and holds its parts, each with one job:
//   - `facts` (EventFacts): what the event thread learns of the session, with who writes each;
//   - the event rules (event_rules.cpp): a table of handlers that turn records into facts;
//   - `app` (ApplicationUnderTest): launching, watching and quitting the application;
//   - `timing` (CertifierTiming): every limit and poll interval;
// and the run's own state below (runtime, event stream, breaker box, results).
//
// Threads: the main thread runs the entry, the tests, the waits and the lifecycle; one event thread
// per test (BeginTest to CleanUpTest) runs the event rules. The event thread may end the whole
// process (ExitRun) when the runtime refuses the frequent-events request: it quits the application
// first. The signal watcher's thread ends it on SIGINT, SIGTERM or SIGHUP (EndOnSignal).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "certifier/ci/verdict.h"
#include "certifier/hub/hub_remote_control.h"
#include "certifier/validator/breaker_box.h"
#include "certifier/validator/certifier_timing.h"
#include "certifier/validator/event_facts.h"
#include "certifier/validator/tested_application.h"
#include "telemetry/event_records.h"
#include "telemetry/event_stream_client.h"
#include "telemetry/telemetry_event.h"

namespace Platform {
class ConsoleKeys;
}  // namespace Platform

namespace TrcValidator {

// Results of PollApp and the waits.
inline constexpr int32_t ResultSuccess = 0;
inline constexpr int32_t ResultTimeout = -1003;
// The code of the stream's events-lost record stands for the loss in the waits' results too.
inline constexpr int32_t ResultEventsLost = VLM::Telemetry::Records::kEventsLostCode;
inline constexpr int32_t ResultAppCrashed = -100001;
inline constexpr int32_t ResultAppQuit = -100002;

// Says on standard error what cut the wait for `awaited` short, for a negative wait result other
// than the time-out: "ERROR: The application quit while waiting for <awaited>.", "...crashed...",
// or "ERROR: Events were lost while waiting for <awaited>." (PollApp has printed the details).
void ReportEndedWait(int32_t result, const std::string& awaited);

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
  // Builds the home-framework link (which tries to connect at once) with the link's limits from
  // `timing`, then Reset. Tests shorten the limits; the run uses the defaults.
  explicit Validator(CertifierTiming timing = CertifierTiming());
  ~Validator();
  Validator(const Validator&) = delete;
  Validator& operator=(const Validator&) = delete;

  // --- the record
  void Reset();
  void SetLoadTime(int32_t ms);
  void SetApplicationPath(const std::string& path);
  void SetMaxTimeToFrame(double seconds) { maxTimeToFrame = seconds; }

  // --- one test's application (main thread)
  int32_t StartApplication(const std::string& path);  // app.Start, and the exit code fact reset
  bool BeginTest(bool skipLoadWait);
  void CleanUpTest();
  // Cleans up, prints the verdict and records it in `results`; returns it.
  Verdict EndTest(const std::string& name, Verdict verdict);
  int32_t QuitApplication();  // app.Quit, then Reset: 0 or the system error code of the last failed step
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
  // first dispatch has taken what piled up between tests; CountLostEvents takes the growth as soon
  // as the thread has stopped, since nobody reads the stream during the quit that follows; Report
  // then prints "WARNING: <n> events were lost" when there were any.
  void NoteLostEventsBaseline();
  void CountLostEvents();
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

  // The modules of the session owner, read through its pidfd so that a reused pid never yields
  // another program's modules; without one, those of the accepted session's pid.
  Platform::ModuleList SessionOwnerModules() const { return app.SessionOwnerModules(facts.sessionPid.load()); }

  // --- the parts
  const CertifierTiming timing;  // set at construction, read by every thread
  EventFacts facts;              // see event_facts.h for who writes each
  ApplicationUnderTest app;      // see tested_application.h for which thread runs what
  HubRemoteControl hubRemote;    // both threads; it serialises its own requests

  // --- the run (main thread unless said)
  bool useBreaker = false;                 // entry, before the first test
  std::unique_ptr<BreakerBox> breakerBox;
  int32_t loadTimeMs = -1;      // -1: wait for the Enter key
  double maxTimeToFrame = 0.0;  // seconds
  std::vector<TestResult> results;
  std::thread eventThread;              // started and joined by the main thread
  std::atomic<bool> stopEvents{false};  // main writes, event thread reads: end the loop
  std::unique_ptr<VLM::Telemetry::EventStreamClient> eventStream;  // main creates; the event thread reads through it
  // The stream's lost count as the test's event thread began, -1 when not noted; written by the
  // event thread, taken by the main thread after joining it.
  std::atomic<int64_t> eventsLostBaseline{-1};

 private:
  friend struct EventRules;  // the event thread's handlers (event_rules.cpp)

  bool IsSessionEvent(uint64_t pid) const;
  bool IsClientOrLaunchedProcess(uint64_t pid) const;
  void RefreshExitCode();
  // Quits a launched application and ends the process with `status`, leaving no orphan behind.
  // Main or event thread.
  [[noreturn]] void ExitRun(int status);

  bool quitReported_ = false;  // main thread: the clean exit was printed (PollApp), cleared by Reset
  int64_t eventsLostInTest_ = 0;  // main thread: CountLostEvents sets, ReportLostEvents takes
};

}  // namespace TrcValidator
