// The event stream client over Winsock, against the stream suite's test server on a free port of
// the loopback (Windows has no network namespace to give each case the service's fixed port).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/net/tcp_listener.h"
#include "telemetry/event_stream_client.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/stream_test_server.h"
#include "tests/telemetry/test_records.h"

namespace VLM::Telemetry {
namespace {

using namespace std::chrono_literals;
using Testing::EncodePackets;
using Testing::NumberedRecords;
using Testing::PacketHeader;
using Testing::SequenceOf;
using Testing::StreamTestServer;
using TestSupport::WaitUntil;

// True when at least one logged error has exactly this code and text; any other errors in the list
// are ignored.
bool HasError(const EventStreamClient& client, int32_t code, const std::string& text) {
  for (const StreamError& e : client.Errors()) {
    if (e.code == code && e.text == text) return true;
  }
  return false;
}

class EventStreamTest : public testing::Test {
 protected:
  // Each case starts with a connected pair. Port 0 lets the server choose a free port, which the
  // client then targets. Connect comes first so that Accept has a connection to take.
  void SetUp() override {
    ASSERT_TRUE(server.Listen(0));
    StreamSettings settings;
    settings.consumerWait = kKnobshellConsumerWait;
    settings.port = server.Port();
    client = std::make_unique<EventStreamClient>(settings);
    ASSERT_TRUE(client->Connect());
    ASSERT_TRUE(server.Accept());
  }

  // The programs' consumer loop, until `count` records came or ten seconds passed; their numbers.
  std::vector<uint64_t> Consume(size_t count) {
    std::vector<uint64_t> got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Stops at `count` numbers or ten seconds, so a stalled stream yields a short list for the
    // caller's comparison to report instead of hanging.
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      client->WaitForEvents();
      // Appends the sequence number of each of the batch's n events, in delivery order.
      client->Dispatch([&got](const TelemetryEvent* const* events, int32_t n) {
        for (int32_t i = 0; i < n; ++i) got.push_back(SequenceOf(*events[i]));
      });
    }
    return got;
  }

  // The expected numbers 0 to count-1; for example, Range(3) is {0, 1, 2}.
  static std::vector<uint64_t> Range(uint64_t count) {
    std::vector<uint64_t> numbers;
    for (uint64_t i = 0; i < count; ++i) numbers.push_back(i);
    return numbers;
  }

  StreamTestServer server;
  std::unique_ptr<EventStreamClient> client;
};

TEST_F(EventStreamTest, PacketsSplitAcrossReadsArriveWholeAndInOrder) {
  // 100 numbered records, timestamps starting five seconds ago and spaced 1e-3 apart, encoded in
  // packets of 50.
  const auto bytes = EncodePackets(NumberedRecords(100, Platform::MonotonicSeconds() - 5.0, 1e-3), 50);
  // The piece sizes cut the byte stream at points unrelated to packet bounds, so the client must
  // reassemble packets across reads.
  ASSERT_TRUE(server.SendInPieces(bytes, {7, 16, 20, 3000, 7000}));
  EXPECT_EQ(Consume(100), Range(100));
  EXPECT_TRUE(client->Errors().empty());
}

TEST_F(EventStreamTest, APeerClosingInTheMiddleOfAPacketEndsTheStreamAbnormally) {
  auto bytes = EncodePackets(NumberedRecords(70, Platform::MonotonicSeconds() - 5.0, 1e-3), 64);
  // With 70 records in packets of 64, the first packet of 64 stays whole and the second, holding
  // 6, loses its last 50 bytes. Only the 64 whole records must be delivered.
  bytes.resize(bytes.size() - 50);  // the second packet stops short
  ASSERT_TRUE(server.Send(bytes));
  server.Close();
  EXPECT_TRUE(WaitUntil([&] { return !client->IsActive(); }));
  EXPECT_TRUE(HasError(*client, kErrorConnection, kTextTerminatedAbnormally));
  EXPECT_EQ(Consume(64), Range(64));
}

TEST_F(EventStreamTest, AMalformedHeaderClosesTheConnectionAndKeepsWhatCameBefore) {
  auto bytes = EncodePackets(NumberedRecords(5, Platform::MonotonicSeconds() - 5.0, 1e-3));
  // Five good records, then a header whose length disagrees with its count of 3.
  const auto bad = PacketHeader(16 + 112 * 3 + 8, 3);  // a length that disagrees with the count
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  ASSERT_TRUE(server.Send(bytes));
  // The server sees the client close its side, so the client itself ended the connection on the
  // bad header.
  EXPECT_TRUE(server.WaitForClientClose(5000));
  EXPECT_TRUE(WaitUntil([&] { return !client->IsActive(); }));
  EXPECT_TRUE(HasError(*client, kErrorConnection, kTextMalformedPacket));
  EXPECT_EQ(Consume(5), Range(5));
}

TEST_F(EventStreamTest, DestructionUnblocksTheReceiveThreadAndClosesTheConnection) {
  // Destroying the client must close its socket even though its receive thread was blocked
  // reading.
  client.reset();
  EXPECT_TRUE(server.WaitForClientClose(5000));
}

TEST(EventStreamConnectTest, ConnectingWithoutAServerFails) {
  Platform::TcpListener closed;
  // Binding port 0 and then closing the listener leaves a port nobody listens on. Connect must
  // fail, leave the client inactive and log the cannot-connect error.
  ASSERT_EQ(closed.Listen(Platform::kIpv4Loopback, 0), Platform::NetError::kNone);
  StreamSettings settings;
  settings.port = closed.Port();
  closed.Close();
  EventStreamClient client(settings);
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.IsActive());
  EXPECT_TRUE(HasError(client, kErrorConnection, kTextCannotConnect));
}

}  // namespace
}  // namespace VLM::Telemetry
