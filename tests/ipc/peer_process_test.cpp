// The kit's peer process with tests/ipc's peer program, on each system: a peer that never says
// it is ready is not taken as started, and one that ended tells its exit status.
#include <gtest/gtest.h>

#include "tests/ipc/ipc_test_support.h"

namespace {

using namespace IpcTest;

TEST(PeerProcessTest, PeerThatEndsBeforeItIsReadyIsNotStartedAndTellsItsStatus) {
  PeerProcess peer;
  EXPECT_FALSE(peer.Start(PeerProgram(), PeerArgs({"--no-such-option"})));
  EXPECT_EQ(peer.Wait(10000), 2);  // the peer program's answer to an option it does not know
}

TEST(PeerProcessTest, ProgramThatCannotBeStartedIsNotStarted) {
  PeerProcess peer;
  EXPECT_FALSE(peer.Start(PeerProgram() + "-missing", PeerArgs({})));
}

TEST(PeerProcessTest, ReadyPeerRunsUntilKilledAndIsOnlyStartedOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start(PeerProgram(), PeerArgs({})));
  EXPECT_NE(peer.Pid(), 0u);
  EXPECT_EQ(peer.Wait(0), -1);  // still runs
  EXPECT_FALSE(peer.Start(PeerProgram(), PeerArgs({})));
  peer.Kill();
  EXPECT_NE(peer.Wait(10000), -1);
}

}  // namespace
