// The texts of the connection results and the call errors, as every program prints them.

#include <gtest/gtest.h>

#include "ipc/call_error.h"
#include "ipc/connection_result.h"

namespace {

// Codes 0 to 6 each have their own text; 7 and -1, just outside that range on both sides, both
// fall back to "Unknown error".
TEST(ResultTextTest, ConnectionResultsHaveTheirTexts) {
  EXPECT_EQ(IPC::ConnectionResultText(0), "Connected");
  EXPECT_EQ(IPC::ConnectionResultText(1), "NotFound: Server endpoint not found");
  EXPECT_EQ(IPC::ConnectionResultText(2), "IncompatibleVersion: Server version is not compatible with the client");
  EXPECT_EQ(IPC::ConnectionResultText(3), "NotResponding: Server is not responding");
  EXPECT_EQ(IPC::ConnectionResultText(4),
            "DifferentUser: Server is running under a different user account, which is not permitted");
  EXPECT_EQ(IPC::ConnectionResultText(5), "InternalFailure: Unexpected internal failure");
  EXPECT_EQ(IPC::ConnectionResultText(6), "AccessFailure: Client doesn't have the required rights");
  EXPECT_EQ(IPC::ConnectionResultText(7), "Unknown error");
  EXPECT_EQ(IPC::ConnectionResultText(-1), "Unknown error");
}

// Codes 2 and 3 are the same values that ProtocolTest expects from DispatchCall for a signature
// mismatch and for a name that is not registered.
TEST(ResultTextTest, CallErrorsHaveTheirTexts) {
  EXPECT_EQ(IPC::CallErrorText(1), "Disconnected");
  EXPECT_EQ(IPC::CallErrorText(2), "Version incompatibility: Callee function signature does not match caller");
  EXPECT_EQ(IPC::CallErrorText(3), "Version incompatibility: Callee does not have that function registered");
  EXPECT_EQ(IPC::CallErrorText(4), "Invalid parameters to IPC");
  EXPECT_EQ(IPC::CallErrorText(5), "IPC not initialized");
  EXPECT_EQ(IPC::CallErrorText(6), "Internal IPC error");
}

}  // namespace
