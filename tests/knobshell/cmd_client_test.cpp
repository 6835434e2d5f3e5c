// ServerCommands::CmdClient against a debug-command endpoint hosted in the test's own process.

#include "knobshell/service/cmd_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "ipc/call_deserializer.h"
#include "ipc/server/server.h"
#include "knobshell/shell/shell_output.h"
#include "tests/knobshell/debug_command_server.h"
#include "tests/support/wait_until.h"

namespace {

using KnobshellTest::DebugCommandServer;
using TestSupport::WaitUntil;
using namespace std::chrono_literals;

// The exact text the client writes when the IPC library reports that the link has closed. Tests
// compare the whole output with it and count how many times it occurs.
const std::string kLinkClosed = "ServerCommands::CmdClient: IPC link closed\n";

// The link-closed notice arrives on a thread of the IPC library.
class LockedOutput final : public Knobshell::ShellOutput {
 public:
  // Appends under the mutex, because the link-closed notice is written from an IPC thread while
  // the test thread reads Text.
  void Write(std::string_view text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.append(text);
  }
  // Returns a copy made under the lock, so the caller can compare it after the lock is released.
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search restarts one past each hit, so overlapping hits count: "aaa" holds "aa" twice.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class CmdClientTest : public ::testing::Test {
 protected:
  // Declared before client, so the output the client refers to is built before it and destroyed
  // after it.
  LockedOutput output;
  ServerCommands::CmdClient client{output};
};

TEST_F(CmdClientTest, ConnectServiceSwitchesTheServiceIntoDebugMode) {
  DebugCommandServer server;
  ASSERT_TRUE(server.Start());
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.ConnectService(), 0);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_EQ(server.DebugModeCalls(), 1);
  // A successful connect writes nothing to the output.
  EXPECT_EQ(output.Text(), "");
}

TEST_F(CmdClientTest, RunDbgCmdCarriesTheCommandAndReturnsReplyAndStatus) {
  DebugCommandServer server;
  ASSERT_TRUE(server.Start());
  // Commands without an answer get "ran " plus the command text with status 0, as the last two
  // cases below expect.
  server.SetAnswer("fsx.Mode", {"Sim45", 0});
  server.SetAnswer("bogus", {"unknown command: bogus\n", 17});
  server.SetAnswer("negative", {"", -4});
  ASSERT_EQ(client.ConnectService(), 0);

  struct Case {
    std::string command;
    int32_t status;
    std::string reply;
  };
  for (const Case& c : {Case{"fsx.Mode", 0, "Sim45"}, Case{"bogus", 17, "unknown command: bogus\n"},
                        Case{"negative", -4, ""}, Case{"", 0, "ran "},
                        Case{std::string(5000, 'x'), 0, "ran " + std::string(5000, 'x')}}) {
    // Both are seeded with values no case expects, so each check shows that RunDbgCmd overwrote
    // them, down to an empty reply.
    int32_t status = 99;
    std::string reply = "left over";
    client.RunDbgCmd(c.command, status, reply);
    EXPECT_EQ(status, c.status) << c.command.substr(0, 20);
    EXPECT_EQ(reply, c.reply) << c.command.substr(0, 20);
  }
  // One command is recorded per call, the empty one included.
  EXPECT_EQ(server.Commands().size(), 5u);
  EXPECT_EQ(server.Commands()[3], "") << "an empty command text is sent as it is";
}

TEST_F(CmdClientTest, NoServerGivesNotFoundAndItsName) {
  EXPECT_EQ(client.Connect(), 1);
  EXPECT_EQ(client.ConnectService(), 1);
  EXPECT_FALSE(client.IsConnected());
  // Two failed calls leave a single line of output.
  EXPECT_EQ(output.Text(), "Unable to connect to service: NotFound: Server endpoint not found\n");
}

TEST_F(CmdClientTest, WithoutALinkACommandGivesStatus5AndAnEmptyReply) {
  int32_t status = 0;
  std::string reply = "left over";
  client.RunDbgCmd("fsx.Mode", status, reply);
  // Without a link the status is 5 and the reply is cleared, not left as it was.
  EXPECT_EQ(status, 5);
  EXPECT_EQ(reply, "");
}

TEST_F(CmdClientTest, ServerStoppedWhileConnectedIsNoticedOnceAndReconnectWorks) {
  {
    DebugCommandServer first;
    ASSERT_TRUE(first.Start());
    ASSERT_EQ(client.ConnectService(), 0);
    // The loss is seen on an IPC thread, so both checks below wait for it instead of reading at
    // once.
    first.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
    ASSERT_TRUE(WaitUntil([&] { return output.Text() == kLinkClosed; })) << output.Text();

    int32_t status = 0;
    std::string reply = "left over";
    client.RunDbgCmd("fsx.Mode", status, reply);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(reply, "");
  }
  // The first server's scope has ended, so this one listens under the same endpoint name after the
  // first has gone.
  DebugCommandServer second;
  ASSERT_TRUE(second.Start());
  EXPECT_EQ(client.ConnectService(), 0);
  int32_t status = -1;
  std::string reply;
  client.RunDbgCmd("after", status, reply);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(reply, "ran after");
  EXPECT_EQ(second.DebugModeCalls(), 1);
  // Gives a late second notice time to arrive before the count, which must still be one.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(Occurrences(output.Text(), kLinkClosed), 1u) << "told once for the lost link";
}

TEST_F(CmdClientTest, DisconnectReportsWhetherALinkWasUp) {
  DebugCommandServer server;
  ASSERT_TRUE(server.Start());
  // Disconnect returns true only when a link was up, so calling it before a connect or twice after
  // one returns false.
  EXPECT_FALSE(client.Disconnect());
  ASSERT_EQ(client.ConnectService(), 0);
  EXPECT_TRUE(client.Disconnect());
  EXPECT_FALSE(client.IsConnected());
  EXPECT_FALSE(client.Disconnect());
  ASSERT_TRUE(WaitUntil([&] { return server.SessionCount() == 0; })) << "the service saw it go";
}

struct FaultyServiceCase {
  const char* name;
  DebugCommandServer::RunDbgCmdLayout layout;
  // Held in 64 bits so a case can make the service answer a value that does not fit the client's
  // int32_t status.
  int64_t status;  // what a sound layout answers
  int32_t expectedStatus;
};

class CmdClientFaultyServiceTest : public CmdClientTest,
                                   public ::testing::WithParamInterface<FaultyServiceCase> {};

TEST_P(CmdClientFaultyServiceTest, FailedCallGivesItsCodeAndNoReply) {
  const FaultyServiceCase& c = GetParam();
  DebugCommandServer server(c.layout);
  server.SetAnswer("cmd", {"must not be shown", c.status});
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(client.ConnectService(), 0);
  int32_t status = 0;
  std::string reply = "left over";
  client.RunDbgCmd("cmd", status, reply);
  EXPECT_EQ(status, c.expectedStatus);
  EXPECT_EQ(reply, "");
  // The link stays usable after a failed call.
  server.SetAnswer("again", {"fine", 0});
  // Only the Sound layout answers a follow-up properly, so the second call is checked only there.
  if (c.layout == DebugCommandServer::RunDbgCmdLayout::Sound) {
    client.RunDbgCmd("again", status, reply);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reply, "fine");
  }
}

// 1 << 32 = 4294967296 would turn into 0, which means success, if it were cut to 32 bits; the
// client gives 2 instead. -(1 << 31) - 1 = -2147483649 is one below the int32_t minimum.
INSTANTIATE_TEST_SUITE_P(
    Calls, CmdClientFaultyServiceTest,
    ::testing::Values(
        FaultyServiceCase{"ReplyWithoutStatusIsAMarshallingFailure",
                          DebugCommandServer::RunDbgCmdLayout::ReplyOnly, 0, 2},
        FaultyServiceCase{"UnknownFunctionGivesTheCallError",
                          DebugCommandServer::RunDbgCmdLayout::NotRegistered, 0, 3},
        FaultyServiceCase{"StatusBeyond32BitsDoesNotPassForSuccess",
                          DebugCommandServer::RunDbgCmdLayout::Sound, int64_t{1} << 32, 2},
        FaultyServiceCase{"StatusBelow32BitsIsAMarshallingFailure",
                          DebugCommandServer::RunDbgCmdLayout::Sound, -(int64_t{1} << 31) - 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A service that takes the link and never answers "SetDbgMode": the call gives up after 10 s and
// ends the link, so the shell is not held silent and its next command finds no link.
TEST_F(CmdClientTest, ServiceThatNeverAnswersIsLeftAfterTenSeconds) {
  // Lets the blocked handler return at the end of the test, so the server can shut down when stuck
  // goes out of scope.
  std::atomic<bool> release{false};
  IPC::Server stuck;
  stuck.RegisterFunction(IPC::MakeDeserializer("SetDbgMode", [&release] {
    while (!release.load()) std::this_thread::sleep_for(10ms);
    return int64_t{0};
  }));
  // Listens under the client's own endpoint name so that ConnectService finds this server.
  ASSERT_TRUE(stuck.Listen(ServerCommands::CmdClient::kEndpointName));
  const auto start = std::chrono::steady_clock::now();
  client.ConnectService();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 10s);
  // The 10 s limit plus slack for scheduling.
  EXPECT_LT(elapsed, 14s);
  EXPECT_FALSE(client.IsConnected());
  int32_t status = 0;
  std::string reply;
  client.RunDbgCmd("cmd", status, reply);
  // The call gave up and also dropped the link, so a command finds no link.
  EXPECT_EQ(status, ServerCommands::CmdClient::kStatusNotConnected);
  release.store(true);
}

// Before a prompt the shell gives the switch a shorter limit: the call gives up when it has
// passed, not after the full 10 s.
TEST_F(CmdClientTest, TheSwitchIntoDebugModeIsWaitedForOnlyAsLongAsTheCallerSays) {
  DebugCommandServer wedged;
  // The server takes SetDbgMode but does not answer it until HoldDebugMode(false).
  wedged.HoldDebugMode(true);
  ASSERT_TRUE(wedged.Start());
  std::atomic<bool> returned{false};
  int32_t result = -1;
  // Runs on its own thread so the test can bound its wait and still release the server if
  // ConnectService blocks.
  std::thread connecting([&] {
    result = client.ConnectService(200ms);
    returned.store(true);
  });
  // Well before the full limit, with the service still silent.
  const bool gaveUp = WaitUntil([&] { return returned.load(); }, 5s);
  // Released before join, so a thread still waiting cannot hang the test.
  wedged.HoldDebugMode(false);
  connecting.join();
  EXPECT_TRUE(gaveUp);
  EXPECT_EQ(result, 0) << "the link was made; only the switch went unanswered";
  EXPECT_FALSE(client.IsConnected()) << "the unanswered call ended the link";
  EXPECT_EQ(wedged.DebugModeCalls(), 1);
}

}  // namespace
