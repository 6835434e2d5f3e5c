// Test support only: the peers of the separate-process tests. The product code gets its processes
// from platform/; this file stays with the tests.
#include "tests/ipc/peer_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>

#include "tests/support/forked_child.h"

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
  TestSupport::ForkedChild child;
  const bool started = child.Start({}, [&body, denyAbstractSockets] {
    if (denyAbstractSockets && !DenyAbstractSockets()) return 77;
    return body();
  });
  if (!started) return -1;
  const std::optional<TestSupport::ChildEnd> end = child.WaitForEnd(std::chrono::seconds(60));
  return end ? end->exitStatus : -1;  // killed, or still running at the limit
}

}  // namespace IpcTest
