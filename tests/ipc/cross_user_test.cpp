// Servers the client may not reach: one of another user, and one the kernel keeps it from. The
// peers are made with Linux's own means (another user id, Landlock), so this suite is Linux's.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "ipc/client.h"
#include "ipc/connection_result.h"
#include "platform/ipc/peer_watch.h"
#include "tests/ipc/ipc_test_support.h"
#include "tests/support/forked_child.h"

namespace {

using namespace IpcTest;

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

// Runs `body` in a forked child that first confines itself so that connecting to an abstract
// endpoint created outside it is refused by the kernel (Landlock scoping); the child's result, 77
// when the kernel cannot confine it, -1 when a signal ended it or it still ran after a minute.
int RunConfined(const std::function<int()>& body) {
  TestSupport::ForkedChild child;
  const bool started = child.Start({}, [&body] {
    if (!DenyAbstractSockets()) return 77;
    return body();
  });
  if (!started) return -1;
  const std::optional<TestSupport::ChildEnd> end = child.WaitForEnd(std::chrono::seconds(60));
  return end ? end->exitStatus : -1;  // killed, or still running at the limit
}

TEST(ConnectionTest, ServerOfAnotherUserIsDifferentUser) {
  if (Platform::EffectiveUserId() != 0) GTEST_SKIP() << "needs root to run the server as another user";
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({"--uid=65534"})));
  IPC::Client client(nullptr);
  EXPECT_EQ(client.Connect(Params()), IPC::kDifferentUser);
  // The same-user check is skipped for cross-user clients and when extras are given; the server
  // then refuses us by status instead, which is also "different user".
  IPC::ConnectParams crossUser = Params();
  crossUser.crossUser = true;
  EXPECT_EQ(client.Connect(crossUser), IPC::kDifferentUser);
}

TEST(ConnectionTest, EndpointTheKernelDeniesIsAccessFailure) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({})));
  const IPC::ConnectParams params = Params();
  int result = RunConfined([&params] {
    IPC::Client client(nullptr);
    return static_cast<int>(client.Connect(params));
  });
  if (result == 77) GTEST_SKIP() << "the kernel cannot confine abstract sockets (Landlock scoping)";
  EXPECT_EQ(result, IPC::kAccessFailure);
}

}  // namespace
