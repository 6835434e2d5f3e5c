#include "tests/support/peer_process.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <chrono>
#include <mutex>
#include <set>

#include "tests/support/wait_until.h"
#include "tests/support/windows/command_line.h"

namespace TestSupport {
namespace {

// A handle closed when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void Reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }
  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace

struct PeerProcess::State {
  // Creates the process, suspended, with its output into `output`; false when that failed.
  bool CreateSuspended(std::string& line);
  // Reads what the peer printed so far; true once its "ready" line is there (text mode writes
  // "\r\n"), false while it is not or when its end of the pipe is gone.
  bool ReadUntilReady();

  Handle job;      // ends the peer when the test program ends, however it ends
  Handle process;
  Handle thread;   // its first thread, until it has been resumed
  DWORD pid = 0;
  Handle output;   // the reading end of the peer's standard output
  std::string printed;
};

bool PeerProcess::State::CreateSuspended(std::string& line) {
  // Handles made inheritable for one start are inherited by every process started meanwhile; one
  // start at a time keeps a peer's pipe out of another.
  static std::mutex startMutex;
  std::lock_guard<std::mutex> lock(startMutex);
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return false;
  output.Reset(readEnd);
  const Handle childOutput(writeEnd);  // once the peer holds it, closed here
  if (!SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) return false;
  // The peer's diagnostics go where the test's own go; into the pipe when that cannot be shared.
  HANDLE errors = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(), &errors, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    errors = nullptr;
  }
  const Handle childErrors(errors);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = childErrors ? childErrors.Get() : writeEnd;
  PROCESS_INFORMATION created{};
  // Null as the program: the first word of the line is then looked for beside this program first.
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                      &created)) {
    return false;
  }
  process.Reset(created.hProcess);
  thread.Reset(created.hThread);
  pid = created.dwProcessId;
  return true;
}

bool PeerProcess::State::ReadUntilReady() {
  for (;;) {
    DWORD pending = 0;
    if (!PeekNamedPipe(output.Get(), nullptr, 0, nullptr, &pending, nullptr) || pending == 0) return false;
    char buffer[256];
    DWORD got = 0;
    if (!ReadFile(output.Get(), buffer, pending < sizeof buffer ? pending : sizeof buffer, &got, nullptr)) return false;
    printed.append(buffer, got);
    if (printed.find("ready\n") != std::string::npos || printed.find("ready\r\n") != std::string::npos) return true;
  }
}

PeerProcess::PeerProcess() : state_(std::make_unique<State>()) {}

PeerProcess::~PeerProcess() { Kill(); }

bool PeerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  State& state = *state_;
  if (state.process) return false;
  std::string line;
  AppendCommandLineWord(line, program);
  for (const std::string& argument : arguments) AppendCommandLineWord(line, argument);

  state.job.Reset(CreateJobObjectW(nullptr, nullptr));
  if (!state.job) return false;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(state.job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !state.CreateSuspended(line)) {
    return false;
  }
  // Into the job before it runs a single instruction.
  if (!AssignProcessToJobObject(state.job.Get(), state.process.Get()) || ResumeThread(state.thread.Get()) == DWORD(-1)) {
    Kill();
    return false;
  }
  state.thread.Reset();

  bool ready = false;
  WaitUntil(
      [&] {
        ready = state.ReadUntilReady();
        return ready || WaitForSingleObject(state.process.Get(), 0) == WAIT_OBJECT_0;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(5));
  return ready;
}

uint32_t PeerProcess::Pid() const { return state_->pid; }

void PeerProcess::Freeze() {
  // Every thread of the peer, until a look finds none that is not suspended yet: one the peer
  // started meanwhile is caught by the next look.
  std::set<DWORD> suspended;
  for (bool more = true; more;) {
    more = false;
    Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL found = Thread32First(snapshot.Get(), &entry); found; found = Thread32Next(snapshot.Get(), &entry)) {
      if (entry.th32OwnerProcessID != state_->pid || suspended.count(entry.th32ThreadID) != 0) continue;
      Handle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
      if (thread && SuspendThread(thread.Get()) != DWORD(-1)) {
        suspended.insert(entry.th32ThreadID);
        more = true;
      }
    }
  }
}

void PeerProcess::Kill() {
  if (!state_->process) return;
  TerminateProcess(state_->process.Get(), 1);
  // Its pipes and handles are closed once it has ended, as after a kill on Linux.
  WaitForSingleObject(state_->process.Get(), 10000);
}

int PeerProcess::Wait(int timeoutMs) {
  if (!state_->process || WaitForSingleObject(state_->process.Get(), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  return GetExitCodeProcess(state_->process.Get(), &code) ? static_cast<int>(code) : -1;
}

bool BecomeUser(uint32_t) { return false; }

}  // namespace TestSupport
