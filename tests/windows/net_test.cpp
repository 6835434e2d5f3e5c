/*
 * Tests the loopback TCP wrappers: a listener on a system-chosen port, a client socket that
 * connects to it and the server socket the listener accepts. Data sent by one end is polled for
 * and read at the other. The tests also cover an empty read, an orderly end, a refused connect and
 * a port already in use.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_socket.h"

namespace {

using Platform::NetError;
using Platform::PollStatus;

// A connection over the loopback: the client, and the server's end of it.
struct Connection {
  // Listening on port 0 lets the system pick a free port, and Port() reads it back afterwards, so
  // it is nonzero only after a successful Listen.
  Platform::TcpListener listener;
  Platform::TcpSocket client;
  Platform::TcpSocket server;

  // The calls must come in this order: listen, connect, wait until the listener is acceptable,
  // then accept, with 5000 ms allowed for each wait; an ASSERT here only leaves Open, so callers
  // wrap the call in ASSERT_NO_FATAL_FAILURE.
  void Open() {
    ASSERT_EQ(listener.Listen(Platform::kIpv4Loopback, 0), NetError::kNone);
    ASSERT_NE(listener.Port(), 0);
    ASSERT_EQ(client.Open(), NetError::kNone);
    ASSERT_EQ(client.Connect(Platform::kIpv4Loopback, listener.Port(), 5000), NetError::kNone);
    ASSERT_EQ(listener.WaitAcceptable(5000), PollStatus::kReady);
    ASSERT_EQ(listener.Accept(server), NetError::kNone);
  }
};

TEST(NetTest, BytesSentArriveAndAnOrderlyEndReadsAsZero) {
  Connection c;
  ASSERT_NO_FATAL_FAILURE(c.Open());
  char buffer[16] = {};
  // Before anything is sent, the read returns -1 with kWouldBlock, and a zero-millisecond wait
  // reports a timeout.
  EXPECT_EQ(c.client.Receive(buffer, sizeof buffer, false), -1);
  EXPECT_EQ(c.client.LastError(), NetError::kWouldBlock);
  EXPECT_EQ(c.client.WaitReadable(0), PollStatus::kTimeout);

  ASSERT_TRUE(c.server.SendAll("event", 5));
  ASSERT_EQ(c.client.WaitReadable(5000), PollStatus::kReady);
  EXPECT_EQ(c.client.PendingBytes(), 5);
  ASSERT_EQ(c.client.Receive(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "event");

  // Shutting down the server's sending side makes the client readable, and a read then returns 0
  // bytes.
  c.server.ShutdownSend();
  ASSERT_EQ(c.client.WaitReadable(5000), PollStatus::kReady);
  EXPECT_EQ(c.client.Receive(buffer, sizeof buffer), 0);
}

TEST(NetTest, NobodyListeningIsRefused) {
  Platform::TcpListener listener;
  ASSERT_EQ(listener.Listen(Platform::kIpv4Loopback, 0), NetError::kNone);
  const uint16_t port = listener.Port();
  // Closing the listener frees the port, so a connect to it is refused rather than left to time
  // out.
  listener.Close();
  Platform::TcpSocket client;
  ASSERT_EQ(client.Open(), NetError::kNone);
  EXPECT_EQ(client.Connect(Platform::kIpv4Loopback, port, 5000), NetError::kRefused);
}

TEST(NetTest, ATakenPortCannotBeListenedOnTwice) {
  Platform::TcpListener first;
  ASSERT_EQ(first.Listen(Platform::kIpv4Loopback, 0), NetError::kNone);
  Platform::TcpListener second;
  EXPECT_EQ(second.Listen(Platform::kIpv4Loopback, first.Port()), NetError::kAddressInUse);
}

}  // namespace
