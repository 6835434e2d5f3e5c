#include "sim/app/sample_app.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/close_request_watch.h"
#include "platform/ipc/peer_watch.h"
#include "sim/app/app_output.h"
#include "sim/app/frame_loop.h"
#include "sim/app/own_process.h"
#include "sim/app/runtime_copy.h"
#include "sim/app/runtime_session.h"
#include "sim/app/second_session.h"

namespace SampleApp {

int Run(const AppConfig& config) {
  SetVerbose(config.verbose);
  const FaultSet& faults = config.faults;
  // The graceful close (SIGTERM; on Windows WM_CLOSE to the program's window) and Ctrl-C.
  Platform::CloseRequestWatch closeRequests;
  std::string watchError;
  if (!closeRequests.Start(
          {.windowClass = kWindowClass, .windowTitle = kProgramName, .ignoreClose = faults.Has(Fault::IgnoreSigterm)},
          watchError)) {
    PrintError(watchError);
    return kExitRuntimeFailure;
  }
  if (config.linger) {
    // leave-child's child: it holds the inherited outputs open until something ends it.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  const bool isSecond = config.secondSessionOf != 0;
  PrintInfo(std::string(isSecond ? "second process" : "starting") + " (pid " + std::to_string(Platform::CurrentProcessId()) +
            ", faults: " + (faults.Empty() ? "none" : faults.Describe()) + ")");

  const std::string program = ProgramPath();
  if (program.empty()) {
    PrintError("cannot find this program's own path");
    return kExitRuntimeFailure;
  }

  ParentWatch parent;
  if (isSecond && !parent.Open(config.secondSessionOf)) {
    PrintInfo("the first process is gone already");
    return kExitSuccess;
  }

  // Declared in this order so that they go in the reverse one: the runtime is shut down, then the
  // second process is ended, then the copy of the runtime library is removed.
  RuntimeCopy runtimeCopy;
  std::string error;
  if (faults.Has(Fault::LocalRuntimeCopy)) {
    if (!runtimeCopy.Make(program, config.copyFolder, error)) {
      PrintError("local-runtime-copy: " + error);
      return kExitRuntimeFailure;
    }
    PrintInfo("loading the runtime from the copy " + runtimeCopy.LibraryPath());
  }
  SecondSessionProcess second;
  RuntimeSession runtime;
  // The second process is a helper that shows nothing in the headset, so the home framework keeps
  // the first in front; it is started once the first has its session, so the first is the one
  // shown from the start.
  if (!runtime.Start({.requestOldSdk = faults.Has(Fault::OldSdk),
                      .hostileIdentity = faults.Has(Fault::HostileStrings),
                      .invisible = isSecond})) {
    return kExitRuntimeFailure;
  }
  if (!isSecond && faults.Has(Fault::LeaveChild)) {
    if (!LeaveChildBehind(program, error)) {
      PrintError("leave-child: " + error);
      return kExitRuntimeFailure;
    }
    PrintInfo("child left behind");
  }
  if (!isSecond && faults.Has(Fault::SecondSessionProcess)) {
    if (!second.Start(program, error)) {
      PrintError("second-session-process: " + error);
      return kExitRuntimeFailure;
    }
    PrintInfo("second process started");
  }

  const LoopEnd end = RunFrameLoop(runtime, config, closeRequests, isSecond ? &parent : nullptr);
  if (end == LoopEnd::Crash) {
    // A crash skips every clean-up; only the copy's folder goes, so that no stray library is left
    // beside the program. The second process notices the end of this one by itself.
    runtimeCopy.Remove();
    std::abort();
  }
  runtime.End();
  return end == LoopEnd::RuntimeFailure ? kExitRuntimeFailure : kExitSuccess;
}

}  // namespace SampleApp
