// The endpoint's Windows side: message-mode named pipes between two processes, handles handed
// over by duplicating them into the peer, and what a hostile peer could name instead of a handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/event.h"
#include "platform/ipc/peer_watch.h"
#include "platform/ipc/shared_memory.h"
#include "platform/process.h"
#include "tests/windows/windows_test_support.h"

namespace {

using Platform::EndpointSocket;
using Platform::Event;
using Platform::NativeHandle;
using Platform::SharedMemory;
using Platform::UniqueFd;
using Kind = EndpointSocket::HandleKind;
using Status = EndpointSocket::ReceiveStatus;

// Appends this process's id so concurrent runs on one machine use distinct pipe names; for
// example, "Peer" in process 1234 gives "TestPeer1234".
std::string UniqueName(const char* what) { return std::string("Test") + what + std::to_string(GetCurrentProcessId()); }

TEST(EndpointTest, HandlesHandedOverWorkInTheOtherProcessBothWays) {
  const std::string name = UniqueName("Peer");
  EndpointSocket listener;
  ASSERT_TRUE(EndpointSocket::Listen(name, listener));
  // The endpoint name reaches the child through its environment, so the variable is set just
  // around Start and cleared at once, keeping it out of any later child.
  SetEnvironmentVariableA("VLM_TEST_ENDPOINT", name.c_str());
  int error = -1;
  Platform::ChildProcess child =
      Platform::ChildProcess::Start((WindowsTest::ProgramFolder() / "vlm_windows_endpoint_peer.exe").string(), error);
  SetEnvironmentVariableA("VLM_TEST_ENDPOINT", nullptr);
  ASSERT_TRUE(child.Valid()) << error;

  const NativeHandle pending = listener.Fd();
  // The listener's handle becomes signalled once a client connects. Index 0 within ten seconds
  // means a connection is pending, which Accept then takes.
  ASSERT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&pending, 1), 10000), 0);
  EndpointSocket socket;
  ASSERT_TRUE(listener.Accept(socket));
  EndpointSocket::Credentials peer;
  // The credentials describe the pipe's other end, so they must name the started child and the
  // same effective user as this process.
  ASSERT_TRUE(socket.PeerCredentials(peer));
  EXPECT_EQ(peer.pid, static_cast<uint32_t>(child.Pid()));
  EXPECT_EQ(peer.uid, Platform::EffectiveUserId());

  Event event;
  SharedMemory memory;
  ASSERT_TRUE(Event::Create(event) && SharedMemory::Create(4096, memory));
  const NativeHandle handles[2] = {event.Fd(), memory.Fd()};
  std::vector<uint64_t> names;
  // HandOver gives one name per handle, in the same order. The two 64-bit names (16 bytes) travel
  // as the packet's payload, with the handles passed alongside.
  ASSERT_TRUE(socket.HandOver(handles, names));
  ASSERT_EQ(names.size(), 2u);
  ASSERT_TRUE(socket.Send(names.data(), names.size() * sizeof(uint64_t), handles));

  const NativeHandle signalled = event.Fd();
  // The peer signals this event after writing "peer" into the shared block. Seeing it set within
  // ten seconds shows both handed-over handles worked in the other process before the memory is
  // read.
  ASSERT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&signalled, 1), 10000), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(memory.Data()), "peer");

  uint64_t peerName = 0;
  size_t length = 0;
  std::vector<UniqueFd> received;
  // The reverse direction: the peer sends the name of a handle it handed over. TakeOver with the
  // expected kind turns that name into an owned handle, taken from `received`.
  ASSERT_EQ(socket.Receive(&peerName, sizeof peerName, length, 10000, &received), Status::Received);
  ASSERT_EQ(length, sizeof peerName);
  Event peerEvent;
  ASSERT_TRUE(Event::Adopt(EndpointSocket::TakeOver(peerName, Kind::Event, received), peerEvent));
  // Setting the peer's own event is the child's cue to exit with code 0.
  peerEvent.Set();
  ASSERT_TRUE(child.WaitForExit(10000));
  EXPECT_EQ(child.ExitCode(), 0u);
  child.Reap();

  // The peer has gone: its end reads as an orderly shutdown.
  EXPECT_EQ(socket.Receive(&peerName, sizeof peerName, length, 10000), Status::Received);
  // A zero length tells the closed end apart from a real packet, which here always carries eight
  // bytes.
  EXPECT_EQ(length, 0u);
}

TEST(EndpointTest, ANameThatIsNotAHandleOfTheKindExpectedIsRefused) {
  EndpointSocket a, b;
  ASSERT_TRUE(EndpointSocket::Pair(a, b));
  Event event;
  SharedMemory memory;
  ASSERT_TRUE(Event::Create(event) && SharedMemory::Create(4096, memory));
  const NativeHandle handles[2] = {event.Fd(), memory.Fd()};
  std::vector<uint64_t> names;
  ASSERT_TRUE(a.HandOver(handles, names));
  ASSERT_EQ(names.size(), 2u);

  struct Case {
    const char* what;
    uint64_t name;
    Kind kind;
  };
  // Sentinel or out-of-range values, plus real names given with the wrong kind. Each must come
  // back invalid.
  const Case cases[] = {
      {"zero", 0, Kind::Event},
      {"a pseudo-handle", ~uint64_t{0}, Kind::Event},
      {"past any handle", uint64_t{0x7ffffff0}, Kind::Event},
      {"beyond a pointer", uint64_t{1} << 63, Kind::SharedMemory},
      {"an event as memory", names[0], Kind::SharedMemory},
      {"memory as an event", names[1], Kind::Event},
  };
  std::vector<UniqueFd> received;
  for (const Case& c : cases) {
    EXPECT_FALSE(EndpointSocket::TakeOver(c.name, c.kind, received).Valid()) << c.what;
  }
  // A refusal appends nothing to `received`, so a failed take-over leaves no handle owned behind.
  EXPECT_TRUE(received.empty());

  Event taken;
  // Taken over with the kind it was handed over as, the name works: setting the adopted event must
  // show through the original `event`.
  ASSERT_TRUE(Event::Adopt(EndpointSocket::TakeOver(names[0], Kind::Event, received), taken));
  taken.Set();
  EXPECT_TRUE(event.IsSet());
  // Named twice in one packet: the second is refused, so nothing is closed twice.
  EXPECT_FALSE(EndpointSocket::TakeOver(names[0], Kind::Event, received).Valid());
  SharedMemory opened;
  // The memory name is still usable after the repeated event name was refused, and opening it at
  // the created size of 4096 must succeed.
  ASSERT_TRUE(SharedMemory::Open(EndpointSocket::TakeOver(names[1], Kind::SharedMemory, received), 4096, opened));
}

// Each Send is one packet. The 600-byte packet exceeds the 512-byte buffer and reads as Truncated.
// The next Receive still gets "two" whole, so the oversized packet's rest is never delivered as a
// packet of its own.
TEST(EndpointTest, PacketsKeepTheirBoundsAndAnOversizedOneIsTruncated) {
  EndpointSocket a, b;
  ASSERT_TRUE(EndpointSocket::Pair(a, b));
  std::vector<char> big(600, 'x');
  ASSERT_TRUE(a.Send("one", 3));
  ASSERT_TRUE(a.Send(big.data(), big.size()));
  ASSERT_TRUE(a.Send("two", 3));
  char buffer[512];
  size_t length = 0;
  ASSERT_EQ(b.Receive(buffer, sizeof buffer, length, 1000), Status::Received);
  EXPECT_EQ(std::string(buffer, length), "one");
  EXPECT_EQ(b.Receive(buffer, sizeof buffer, length, 1000), Status::Truncated);
  ASSERT_EQ(b.Receive(buffer, sizeof buffer, length, 1000), Status::Received);
  EXPECT_EQ(std::string(buffer, length), "two");
  // With nothing queued, the 50 ms wait ends as TimedOut.
  EXPECT_EQ(b.Receive(buffer, sizeof buffer, length, 50), Status::TimedOut);
  // And the endpoint still works after a time-out cancelled its read.
  ASSERT_TRUE(b.Send("back", 4));
  ASSERT_EQ(a.Receive(buffer, sizeof buffer, length, 1000), Status::Received);
  EXPECT_EQ(std::string(buffer, length), "back");
}

TEST(EndpointTest, ANameIsHeldByOneListenerAndAbsentOnesAreNotFound) {
  const std::string name = UniqueName("Held");
  EndpointSocket first, second, client;
  ASSERT_TRUE(EndpointSocket::Listen(name, first));
  // The name is already held by `first`, so a second listener on it must fail.
  EXPECT_FALSE(EndpointSocket::Listen(name, second));
  // A name nobody listens on reports NotFound within the 100 ms allowed.
  EXPECT_EQ(EndpointSocket::Connect(UniqueName("Absent"), 100, client), EndpointSocket::ConnectStatus::NotFound);
  EndpointSocket none;
  EXPECT_FALSE(first.Accept(none));  // nobody connected yet
  ASSERT_EQ(EndpointSocket::Connect(name, 1000, client), EndpointSocket::ConnectStatus::Connected);
  const NativeHandle pending = first.Fd();
  ASSERT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&pending, 1), 10000), 0);
  EndpointSocket accepted;
  ASSERT_TRUE(first.Accept(accepted));
  // A second client gets the next instance.
  EndpointSocket client2, accepted2;
  ASSERT_EQ(EndpointSocket::Connect(name, 1000, client2), EndpointSocket::ConnectStatus::Connected);
  // The same listener handle, `pending`, signals again for the second client.
  ASSERT_EQ(Platform::WaitAny(std::span<const NativeHandle>(&pending, 1), 10000), 0);
  ASSERT_TRUE(first.Accept(accepted2));
  ASSERT_TRUE(client2.Send("2", 1));
  char c = 0;
  size_t length = 0;
  ASSERT_EQ(accepted2.Receive(&c, 1, length, 1000), Status::Received);
  EXPECT_EQ(c, '2');
  // A listener closed with its connect pending gives the name back.
  first = EndpointSocket();
  EXPECT_TRUE(EndpointSocket::Listen(name, second));
}

}  // namespace
