// The service's debug-command endpoint, as Knobshell's server commands reach it.

#include <gtest/gtest.h>

#include "tests/support/debug_client.h"
#include "tests/support/sim_runtime.h"

namespace {

using namespace TestSupport;

// Each test starts its own service with --no-compositor-events and connects one client. Debug mode
// starts off on every new link.
class DebugEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.Start({"--no-compositor-events"}));
    ASSERT_TRUE(debug.Connect());
  }
  SimRuntime service;
  DebugClient debug;
};

TEST_F(DebugEndpointTest, CommandsAreRefusedUntilDebugModeIsOn) {
  int64_t status = 0;
  // Without debug mode, every command gets this message and status 3. Once SetDbgMode returns 0,
  // help gives a multi-line list naming the commands.
  EXPECT_EQ(debug.Run("help", status), "Debug mode is off: send SetDbgMode first");
  EXPECT_EQ(status, 3);
  EXPECT_EQ(debug.SetDbgMode(), 0);
  const std::string help = debug.Run("help", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(help.find('\n'), std::string::npos);
  EXPECT_NE(help.find("fsx.Mode"), std::string::npos);
  EXPECT_NE(help.find("display.hdmi"), std::string::npos);
}

TEST_F(DebugEndpointTest, FrameSynthesisModeCanBeReadAndSet) {
  ASSERT_EQ(debug.SetDbgMode(), 0);
  int64_t status = -1;
  EXPECT_EQ(debug.Run("fsx.Mode", status), "auto");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(debug.Run("fsx.Mode Clock45", status), "Clock45");
  EXPECT_EQ(debug.Run("fsx.Mode", status), "Clock45");
  // A mode name that is not accepted fails with a nonzero status and leaves Clock45 in place.
  debug.Run("fsx.Mode warp", status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(debug.Run("fsx.Mode", status), "Clock45");
}

TEST_F(DebugEndpointTest, UnknownCommandsGetANonZeroStatusAndAMessage) {
  ASSERT_EQ(debug.SetDbgMode(), 0);
  int64_t status = 0;
  EXPECT_EQ(debug.Run("warp.Speed 9", status), "Unknown command: warp.Speed");
  EXPECT_NE(status, 0);
  EXPECT_EQ(debug.Run("", status), "Empty command; try help");
  EXPECT_NE(status, 0);
}

TEST_F(DebugEndpointTest, AClientThatOffersNoRingsWorksOnTheServicesRings) {
  DebugClient client;
  // With Connect(false), debug mode and commands must still work, answering status 0 and ready.
  ASSERT_TRUE(client.Connect(false));
  ASSERT_EQ(client.SetDbgMode(), 0);
  int64_t status = -1;
  EXPECT_EQ(client.Run("display.status", status), "ready");
  EXPECT_EQ(status, 0);
}

// Debug mode is held per link. A second client is refused with status 3, and reconnecting the
// first client opens a fresh link that is refused as well.
TEST_F(DebugEndpointTest, DebugModeBelongsToOneLink) {
  ASSERT_EQ(debug.SetDbgMode(), 0);
  DebugClient other;
  ASSERT_TRUE(other.Connect());
  int64_t status = 0;
  other.Run("fsx.Mode", status);
  EXPECT_EQ(status, 3);
  ASSERT_TRUE(debug.Connect());  // a new link starts without debug mode
  debug.Run("fsx.Mode", status);
  EXPECT_EQ(status, 3);
}

}  // namespace
