// Test support only: the peers of the separate-process tests. The product code gets its processes
// from platform/; this file stays with the tests.
#include "tests/ipc/peer_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace IpcTest {

namespace {

// Landlock ABI 6 scoping, spelled out because the installed kernel headers predate it.
struct LandlockRulesetAttr {
  uint64_t handledAccessFs;
  uint64_t handledAccessNet;
  uint64_t scoped;
};
constexpr uint64_t kScopeAbstractUnixSocket = 1;
constexpr long kSysLandlockCreateRuleset = 444;
constexpr long kSysLandlockRestrictSelf = 446;

bool DenyAbstractSockets() {
  long abi = syscall(kSysLandlockCreateRuleset, nullptr, 0, 1 /* LANDLOCK_CREATE_RULESET_VERSION */);
  if (abi < 6) return false;
  LandlockRulesetAttr attr{0, 0, kScopeAbstractUnixSocket};
  long ruleset = syscall(kSysLandlockCreateRuleset, &attr, sizeof attr, 0);
  if (ruleset < 0) return false;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  bool ok = syscall(kSysLandlockRestrictSelf, ruleset, 0) == 0;
  close(static_cast<int>(ruleset));
  return ok;
}

}  // namespace

std::string PeerProgram() { return IPC_TEST_PEER_PATH; }

bool PeerProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  // A peer never outlives the test program, even one that crashed.
  return process_.Start(program, arguments, {.killedWithTest = true}) && process_.WaitForOutput("ready\n", 10000);
}

void PeerProcess::Freeze() { process_.Signal(SIGSTOP); }

int RunInChild(const std::function<int()>& body, bool denyAbstractSockets) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (denyAbstractSockets && !DenyAbstractSockets()) _exit(77);
    _exit(body());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace IpcTest
