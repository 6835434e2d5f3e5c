#include "sim/app/second_session.h"

#include "platform/environment.h"
#include "platform/ipc/peer_watch.h"
#include "platform/system_error.h"
#include "sim/app/app_config.h"

namespace SampleApp {
namespace {

// The system's text for a failed start, without the line end it comes with.
std::string StartErrorText(int code) {
  std::string text = Platform::SystemErrorText(static_cast<unsigned>(code));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

SecondSessionProcess::~SecondSessionProcess() { Stop(); }

bool SecondSessionProcess::Start(const std::string& programPath, std::string& error) {
  const std::string self = std::to_string(Platform::CurrentProcessId());
  // No other thread of the program reads the environment (on Windows the close-request window's
  // serves only its messages), so changing it around the start is safe; the marker must not stay,
  // or a later child of this process would take the second's role too.
  if (!Platform::SetEnvironmentVariable(kSecondSessionVariable, self)) {
    error = std::string("cannot set ") + kSecondSessionVariable;
    return false;
  }
  int startError = 0;
  child_ = Platform::ChildProcess::Start(programPath, startError);
  Platform::SetEnvironmentVariable(kSecondSessionVariable, std::nullopt);
  if (!child_.Valid()) {
    error = "cannot start " + programPath + ": " + StartErrorText(startError);
    return false;
  }
  return true;
}

bool LeaveChildBehind(const std::string& programPath, std::string& error) {
  // As above: the marker is set around the start only.
  if (!Platform::SetEnvironmentVariable(kLingerVariable, "1")) {
    error = std::string("cannot set ") + kLingerVariable;
    return false;
  }
  int startError = 0;
  Platform::ChildProcess child = Platform::ChildProcess::Start(programPath, startError);
  Platform::SetEnvironmentVariable(kLingerVariable, std::nullopt);
  if (!child.Valid()) {
    error = "cannot start " + programPath + ": " + StartErrorText(startError);
    return false;
  }
  return true;  // the handle goes; the process stays
}

void SecondSessionProcess::Stop() {
  if (!child_.Valid()) return;
  Platform::RequestClose(child_.Pid());
  if (!child_.WaitForExit(kGraceMs)) child_.Kill();
  child_.Reap();
}

bool ParentWatch::Open(int64_t pid) {
  watch_ = Platform::ProcessWatch::Open(static_cast<Platform::ProcessId>(pid));
  return watch_.Valid() && !ParentGone();
}

bool ParentWatch::ParentGone() const {
  uint32_t code = 0;
  if (!watch_.Valid() || !watch_.ExitCode(code)) return true;
  return code != Platform::kStillActive;
}

}  // namespace SampleApp
