#include "sim/app/second_session.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/app/app_config.h"
#include "sim/app/own_process.h"

namespace SampleApp {

SecondSessionProcess::~SecondSessionProcess() { Stop(); }

bool SecondSessionProcess::Start(const std::string& programPath, std::string& error) {
  const std::string self = std::to_string(CurrentProcessId());
  if (self == "0") {
    error = "cannot read this process's id";
    return false;
  }
  // The program has one thread, so changing its own environment around the start is safe; the
  // marker must not stay, or a later child of this process would take the second's role too.
  if (setenv(kSecondSessionVariable, self.c_str(), 1) != 0) {
    error = std::string("cannot set ") + kSecondSessionVariable;
    return false;
  }
  int startError = 0;
  child_ = Platform::ChildProcess::Start(programPath, startError);
  unsetenv(kSecondSessionVariable);
  if (!child_.Valid()) {
    error = "cannot start " + programPath + ": " + std::strerror(startError);
    return false;
  }
  return true;
}

bool LeaveChildBehind(const std::string& programPath, std::string& error) {
  // One thread, as above: the marker is set around the start only.
  if (setenv(kLingerVariable, "1", 1) != 0) {
    error = std::string("cannot set ") + kLingerVariable;
    return false;
  }
  int startError = 0;
  Platform::ChildProcess child = Platform::ChildProcess::Start(programPath, startError);
  unsetenv(kLingerVariable);
  if (!child.Valid()) {
    error = "cannot start " + programPath + ": " + std::strerror(startError);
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
  watch_ = Platform::ProcessWatch::Open(static_cast<pid_t>(pid));
  return watch_.Valid() && !ParentGone();
}

bool ParentWatch::ParentGone() const {
  uint32_t code = 0;
  if (!watch_.Valid() || !watch_.ExitCode(code)) return true;
  return code != Platform::kStillActive;
}

}  // namespace SampleApp
