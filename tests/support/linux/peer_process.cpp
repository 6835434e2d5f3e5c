/*
 * The Linux side of PeerProcess: a ChildProcess kept in State, started with killedWithTest and
 * taken as ready once WaitForOutput sees "ready\n" within 10000 ms; the other calls forward to it.
 */
#include "tests/support/peer_process.h"

#include <signal.h>
#include <unistd.h>

#include "tests/support/child_process.h"

namespace TestSupport {

struct PeerProcess::State {
  ChildProcess process;
};

PeerProcess::PeerProcess() : state_(std::make_unique<State>()) {}

PeerProcess::~PeerProcess() = default;  // the child process kills and reaps it

bool PeerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  return state_->process.Start(program, arguments, {.killedWithTest = true}) &&
         state_->process.WaitForOutput("ready\n", 10000);
}

uint32_t PeerProcess::Pid() const {
  // A pid not above zero, as before a start, reads as 0.
  return state_->process.Pid() > 0 ? static_cast<uint32_t>(state_->process.Pid()) : 0;
}

void PeerProcess::Freeze() { state_->process.Signal(SIGSTOP); }

void PeerProcess::Kill() { state_->process.Kill(); }

int PeerProcess::Wait(int timeoutMs) { return state_->process.WaitForExit(timeoutMs).value_or(-1); }

bool BecomeUser(uint32_t uid) {
  const auto id = static_cast<uid_t>(uid);
  // Setting the real, effective and saved ids together leaves no id to switch back to.
  return setresuid(id, id, id) == 0;
}

}  // namespace TestSupport
