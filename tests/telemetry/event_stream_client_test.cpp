/*
 * Runs EventStreamClient against a StreamTestServer over loopback: the server listens on
 * kServerPort, Connect links the client, the client's receive thread assembles packets into its
 * ring, and a consumer loop of WaitForEvents then Dispatch takes the records out. The ring's
 * timing rules hold end to end, so most records are sent stamped five seconds in the past to be
 * deliverable at once. Tests cover packets split or joined across reads, restamping and
 * reordering, overflow, malformed headers, peer close and reset, reconnecting, shutdown, the
 * attachment type arriving from another process, WaitUntilReceiving, the consumer wait and connect
 * failures.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "telemetry/event_attachment.h"
#include "telemetry/event_stream_client.h"
#include "tests/support/wait_until.h"
#include "tests/telemetry/stream_test_server.h"
#include "tests/telemetry/test_records.h"

// Every case binds the service's fixed port, so each runs in a network namespace of its own.
namespace VLM::Telemetry {
namespace {

using namespace std::chrono_literals;
using Testing::EncodePackets;
using Testing::MakeRecord;
using Testing::NumberedRecords;
using Testing::PacketHeader;
using Testing::SequenceOf;
using Testing::StreamTestServer;
using TestSupport::WaitUntil;

// Sequence numbers in delivery order, for comparison with Range.
std::vector<uint64_t> Sequences(const std::vector<TelemetryEvent>& records) {
  std::vector<uint64_t> s;
  for (const auto& r : records) s.push_back(SequenceOf(r));
  return s;
}

// The `count` consecutive numbers from `first`: Range(1, 3) is 1, 2, 3.
std::vector<uint64_t> Range(uint64_t first, uint64_t count) {
  std::vector<uint64_t> v;
  for (uint64_t i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

// Looks for one entry matching both code and text among all the client's errors.
bool HasError(const EventStreamClient& client, int32_t code, const std::string& text) {
  for (const StreamError& e : client.Errors()) {
    if (e.code == code && e.text == text) return true;
  }
  return false;
}

class EventStreamClientTest : public testing::Test {
 protected:
  // Every fixture test starts with the server listening, so the client's Connect finds it; a
  // failure here ends the test.
  void SetUp() override { ASSERT_TRUE(server.Listen(kServerPort)); }

  void ConnectClient(EventStreamClient& c) {
    ASSERT_TRUE(c.Connect());
    // Connect comes first; the server then accepts the pending connection.
    ASSERT_TRUE(server.Accept());
  }

  // The consumer loop of both programs, until `count` records came or the time is up.
  std::vector<TelemetryEvent> Consume(EventStreamClient& c, size_t count,
                                      std::chrono::milliseconds timeout = 10s) {
    // Each pass waits up to the client's consumer wait, then takes whatever is old enough; at the
    // deadline it returns what came, so a comparison fails instead of hanging.
    std::vector<TelemetryEvent> got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      c.WaitForEvents();
      c.Dispatch([&got](const TelemetryEvent* const* events, int32_t n) {
        for (int32_t i = 0; i < n; ++i) got.push_back(*events[i]);
      });
    }
    return got;
  }

  StreamTestServer server;
  // Built with the consumer wait that each WaitForEvents below uses as its limit.
  EventStreamClient client{kKnobshellConsumerWait};
};

TEST_F(EventStreamClientTest, PacketSplitAcrossReadsIsAssembled) {
  ConnectClient(client);
  // Stamped five seconds back, the records are old enough to go out as soon as they are sorted;
  // the pieces cut the packet at uneven points the client must stitch together.
  const auto bytes = EncodePackets(NumberedRecords(64, Platform::MonotonicSeconds() - 5.0, 1e-3));
  ASSERT_TRUE(server.SendInPieces(bytes, {7, 16, 20, 3000, 7000}));
  EXPECT_EQ(Sequences(Consume(client, 64)), Range(0, 64));
  EXPECT_TRUE(client.Errors().empty());
}

TEST_F(EventStreamClientTest, TwoPacketsInOneReadAreBothDelivered) {
  ConnectClient(client);
  // A hundred records packed 50 to a packet, both packets in a single send.
  const auto bytes = EncodePackets(NumberedRecords(100, Platform::MonotonicSeconds() - 5.0, 1e-3), 50);
  ASSERT_TRUE(server.Send(bytes));
  EXPECT_EQ(Sequences(Consume(client, 100)), Range(0, 100));
}

TEST_F(EventStreamClientTest, UnstampedRecordIsStampedWithItsArrivalTime) {
  ConnectClient(client);
  // `before` is taken before sending, so any arrival stamp must be at or after it.
  const double before = Platform::MonotonicSeconds();
  ASSERT_TRUE(server.Send(EncodePackets(std::vector<TelemetryEvent>{MakeRecord(0.0, 7)})));
  const auto got = Consume(client, 1);
  const double after = Platform::MonotonicSeconds();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_GE(got[0].time, before);
  EXPECT_LE(got[0].time, after - kOrderingWindow);  // handed over only once older than the window
}

TEST_F(EventStreamClientTest, RecordStampedInTheFutureTakesItsPredecessorsTime) {
  ConnectClient(client);
  const double past = Platform::MonotonicSeconds() - 5.0;
  ASSERT_TRUE(server.Send(EncodePackets(std::vector<TelemetryEvent>{
      MakeRecord(past, 1), MakeRecord(past + 3600.0, 2)})));
  const auto got = Consume(client, 2);
  ASSERT_EQ(Sequences(got), (std::vector<uint64_t>{1, 2}));
  // Stamped an hour ahead, record 2 takes record 1's time.
  EXPECT_EQ(got[1].time, past);
}

TEST_F(EventStreamClientTest, LateRecordInsideTheWindowIsPutInOrder) {
  ConnectClient(client);
  const double now = Platform::MonotonicSeconds();
  ASSERT_TRUE(server.Send(EncodePackets(std::vector<TelemetryEvent>{
      MakeRecord(now - 1.0, 1), MakeRecord(now + 0.14, 2), MakeRecord(now + 0.12, 3)})));
  // Sort as soon as the records are in: record 3 is still inside the window for about 0.27 s.
  ASSERT_TRUE(WaitUntil([&] { return client.Counters().pushed == 3; }));
  std::vector<TelemetryEvent> got;
  // This first dispatch runs while records 2 and 3 are both held, the earliest chance to move 3
  // ahead of 2; Consume then collects whatever is left.
  client.Dispatch([&got](const TelemetryEvent* const* events, int32_t n) {
    for (int32_t i = 0; i < n; ++i) got.push_back(*events[i]);
  });
  for (const auto& r : Consume(client, 3 - got.size())) got.push_back(r);
  EXPECT_EQ(Sequences(got), (std::vector<uint64_t>{1, 3, 2}));
  EXPECT_EQ(client.Counters().outOfOrder, 0u);
}

TEST_F(EventStreamClientTest, LateRecordOutsideTheWindowIsCountedButNotReported) {
  ConnectClient(client);
  const double now = Platform::MonotonicSeconds();
  ASSERT_TRUE(server.Send(EncodePackets(std::vector<TelemetryEvent>{
      MakeRecord(now - 1.0, 1), MakeRecord(now - 0.5, 2), MakeRecord(now - 0.9, 3)})));
  // Record 3 is 0.4 s behind record 2, beyond the window, and all three are old: it stays after 2
  // and is counted.
  EXPECT_EQ(Sequences(Consume(client, 3)), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(client.Counters().outOfOrder, 1u);
  EXPECT_TRUE(client.Errors().empty());  // a connected client keeps the count to itself
}

TEST_F(EventStreamClientTest, FullRingKeepsTheNewestRecordsAndReportsOneLost) {
  ConnectClient(client);
  // All kRingCapacity records go in one send, a microsecond apart; waiting until every one is
  // pushed lets the overflow happen before any dispatch.
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(kRingCapacity, Platform::MonotonicSeconds() - 5.0, 1e-6))));
  ASSERT_TRUE(WaitUntil([&] { return client.Counters().pushed == kRingCapacity; }));

  std::vector<TelemetryEvent> got;
  client.Dispatch([&got](const TelemetryEvent* const* events, int32_t n) {
    for (int32_t i = 0; i < n; ++i) got.push_back(*events[i]);
  });
  // The ring keeps kRingCapacity - 1, so record 0 is the one lost.
  EXPECT_EQ(Sequences(got), Range(1, kRingCapacity - 1));
  const auto errors = client.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, kErrorEventsLost);
  EXPECT_EQ(errors[0].text, "Lost 1 events");
  EXPECT_TRUE(errors[0].delivered);
}

// A service flooding the stream for a second, each record stamped with the live time it is sent
// at, read by a consumer loop like Knobshell's that keeps up: the records come in order, and every
// one is either delivered or counted lost. (Before the ring released early under pressure, a rate
// above about 14,700 a second delivered almost nothing.)
class FloodedStreamTest : public EventStreamClientTest, public testing::WithParamInterface<int> {};

TEST_P(FloodedStreamTest, EveryRecordIsDeliveredInOrderOrCountedLost) {
  const int rate = GetParam();
  ConnectClient(client);
  // One second's worth at this rate; the thread sends them over about a second.
  const uint64_t sent = static_cast<uint64_t>(rate);  // one second's worth
  std::thread flood([&] {
    const auto start = std::chrono::steady_clock::now();
    std::vector<TelemetryEvent> records;
    for (uint64_t sequence = 0; sequence < sent;) {
      std::this_thread::sleep_for(1ms);
      const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // Every millisecond it sends what the elapsed time makes due, capped at `sent`, all stamped
      // with the current time.
      const uint64_t due = std::min<uint64_t>(sent, static_cast<uint64_t>(elapsed * rate));
      records.clear();
      const double now = Platform::MonotonicSeconds();
      for (; sequence < due; ++sequence) records.push_back(MakeRecord(now, sequence));
      // On a failed send the thread stops, leaving `pushed` short of `sent` so the checks below
      // fail.
      if (!records.empty() && !server.Send(EncodePackets(records))) return;
    }
  });

  struct Seen {
    uint64_t delivered = 0;
    int64_t last = -1;
    bool ordered = true;
  } seen;
  const auto consume = [&seen](const TelemetryEvent* const* events, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const auto sequence = static_cast<int64_t>(SequenceOf(*events[i]));
      seen.ordered = seen.ordered && sequence > seen.last;
      seen.last = sequence;
    }
    seen.delivered += static_cast<uint64_t>(n);
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The loop ends when every record is delivered or counted lost, or after 30 s.
  while (seen.delivered + client.Counters().dropped < sent && std::chrono::steady_clock::now() < deadline) {
    client.WaitForEvents();
    client.Dispatch(consume);
  }
  flood.join();

  const RingCounters counters = client.Counters();
  RecordProperty("delivered", std::to_string(seen.delivered));
  RecordProperty("lost", std::to_string(counters.dropped));
  EXPECT_TRUE(seen.ordered);
  EXPECT_EQ(counters.pushed, sent);
  EXPECT_EQ(seen.delivered + counters.dropped, sent);
  // A consumer that keeps up takes nearly all; a scheduling stall may cost a few, never most.
  EXPECT_GE(seen.delivered, sent / 2);
  // Any loss must also appear as a kErrorEventsLost entry.
  if (counters.dropped > 0) {
    const std::vector<StreamError> errors = client.Errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [](const StreamError& e) { return e.code == kErrorEventsLost; }))
        << "losses are reported";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FloodedStreamTest, testing::Values(10000, 20000, 50000),
                         [](const auto& info) { return std::to_string(info.param) + "PerSecond"; });

struct MalformedCase {
  const char* name;
  // Both values go into a packet header sent after five valid records.
  uint64_t totalLength;
  uint64_t recordCount;
};

class MalformedPacketTest : public EventStreamClientTest,
                            public testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPacketTest, MalformedHeaderIsRecordedAndTheConnectionClosedAtOnce) {
  ConnectClient(client);
  std::vector<unsigned char> bytes = EncodePackets(NumberedRecords(5, Platform::MonotonicSeconds() - 5.0, 1e-3));
  const auto bad = PacketHeader(GetParam().totalLength, GetParam().recordCount);
  bytes.insert(bytes.end(), bad.begin(), bad.end());
  ASSERT_TRUE(server.Send(bytes));
  // Whatever follows cannot be parsed; the client must not sit on it until its buffer fills.
  server.Send(std::vector<unsigned char>(1000, 0x5A));

  // The client closes the connection promptly and stops being active, with the reason in its
  // errors.
  EXPECT_TRUE(server.WaitForClientClose(5000));
  EXPECT_TRUE(WaitUntil([&] { return !client.IsActive(); }));
  EXPECT_TRUE(HasError(client, kErrorConnection, "Malformed packet"));
  EXPECT_EQ(Sequences(Consume(client, 5)), Range(0, 5));  // what came before is kept
}

// The first length is 8 bytes past what its count of 3 gives; the other two lengths match counts
// of 10,000 and 5,000 records, which the client still refuses.
INSTANTIATE_TEST_SUITE_P(
    Headers, MalformedPacketTest,
    testing::Values(MalformedCase{"LengthDisagreesWithCount", 16 + 112 * 3 + 8, 3},
                    MalformedCase{"CountAboveLimit", 16 + 112 * 10000ull, 10000},
                    MalformedCase{"TooLargeToStage", 16 + 112 * 5000ull, 5000}),
    [](const testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST_F(EventStreamClientTest, PeerClosingInTheMiddleOfAPacketEndsTheStreamAbnormally) {
  ConnectClient(client);
  auto bytes = EncodePackets(NumberedRecords(70, Platform::MonotonicSeconds() - 5.0, 1e-3), 64);
  // Seventy records at 64 a packet make a full packet and one of six; cutting 50 bytes leaves the
  // second incomplete when the peer closes.
  bytes.resize(bytes.size() - 50);  // the second packet stops short
  ASSERT_TRUE(server.Send(bytes));
  server.Close();

  EXPECT_TRUE(WaitUntil([&] { return !client.IsActive(); }));
  EXPECT_TRUE(HasError(client, kErrorConnection, "Connection terminated abnormally"));
  // The first, whole packet is still delivered.
  EXPECT_EQ(Sequences(Consume(client, 64)), Range(0, 64));
}

TEST_F(EventStreamClientTest, PeerClosingBetweenPacketsEndsTheStreamQuietly) {
  ConnectClient(client);
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(10, Platform::MonotonicSeconds() - 5.0, 1e-3))));
  server.Close();
  EXPECT_TRUE(WaitUntil([&] { return !client.IsActive(); }));
  EXPECT_EQ(Sequences(Consume(client, 10)), Range(0, 10));
  // Closing at a packet boundary is a normal end: no error.
  EXPECT_TRUE(client.Errors().empty());
}

TEST_F(EventStreamClientTest, PeerResettingTheConnectionEndsTheStreamAbnormally) {
  ConnectClient(client);
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(3, Platform::MonotonicSeconds() - 5.0, 1e-3))));
  // Waiting until all three are pushed makes sure the reset comes after the data is in.
  ASSERT_TRUE(WaitUntil([&] { return client.Counters().pushed == 3; }));
  server.Reset();
  EXPECT_TRUE(WaitUntil([&] { return !client.IsActive(); }));
  EXPECT_TRUE(HasError(client, kErrorConnection, "Connection terminated abnormally"));
}

TEST_F(EventStreamClientTest, SecondConnectFailsWhileTheFirstStreamRuns) {
  ConnectClient(client);
  // The refused second Connect records an error but leaves the running stream untouched, as the
  // delivery below shows.
  EXPECT_FALSE(client.Connect());
  EXPECT_TRUE(HasError(client, kErrorConnection, "Client connection already active"));
  EXPECT_TRUE(client.IsActive());
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(3, Platform::MonotonicSeconds() - 5.0, 1e-3))));
  EXPECT_EQ(Sequences(Consume(client, 3)), Range(0, 3));
}

TEST_F(EventStreamClientTest, StreamThatEndedCanBeConnectedAgain) {
  ConnectClient(client);
  server.Close();
  ASSERT_TRUE(WaitUntil([&] { return !client.IsActive(); }));
  // Once the first stream ended, the same client connects again and receives normally.
  ConnectClient(client);
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(4, Platform::MonotonicSeconds() - 5.0, 1e-3))));
  EXPECT_EQ(Sequences(Consume(client, 4)), Range(0, 4));
}

TEST_F(EventStreamClientTest, DestructionUnblocksTheReceiveThreadAndClosesTheConnection) {
  // Built with a different consumer wait constant; here only its shutdown is timed.
  auto own = std::make_unique<EventStreamClient>(kCertifierConsumerWait);
  ConnectClient(*own);
  std::this_thread::sleep_for(50ms);  // the receive thread is now waiting for data
  const auto start = std::chrono::steady_clock::now();
  own.reset();
  // Far below the 2 s readiness poll: the thread was woken, not left to time out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  // The server sees the connection closed within 2 s.
  EXPECT_TRUE(server.WaitForClientClose(2000));
}

TEST_F(EventStreamClientTest, RecordOfTheAttachmentTypeArrivesWithoutAPointer) {
  ConnectClient(client);
  // The record's type is the attachment type, and its payload bytes 16 to 23, where a pointer
  // would sit, are filled with nonzero bytes.
  TelemetryEvent carrier = MakeRecord(Platform::MonotonicSeconds() - 5.0, 1, kAttachmentEventType);
  std::memset(carrier.payload + 16, 0x41, 8);  // a "pointer" from another process
  ASSERT_TRUE(server.Send(EncodePackets(std::vector<TelemetryEvent>{carrier})));
  const auto got = Consume(client, 1);
  ASSERT_EQ(got.size(), 1u);
  // On arrival those bytes read back as 0, so no attachment is found, while the rest of the
  // record, its sequence, is unchanged.
  EXPECT_EQ(AttachmentOf(got[0]), nullptr);
  EXPECT_EQ(ReadPayload<uint64_t>(got[0], 16), 0u);
  EXPECT_EQ(SequenceOf(got[0]), 1u);
}

// The wait for the stream's first bytes: it ends as soon as they come, and says false when nothing
// comes within its limit or the stream ends first.
struct ReceivingCase {
  const char* name;
  std::function<void(StreamTestServer&)> server;  // what the service does once connected
  // What WaitUntilReceiving must return.
  bool receiving;
  std::chrono::milliseconds atLeast, below;  // how long the wait takes
};

class WaitUntilReceivingTest : public EventStreamClientTest, public testing::WithParamInterface<ReceivingCase> {};

TEST_P(WaitUntilReceivingTest, EndsAtTheFirstBytesTheLimitOrTheStreamsEnd) {
  ConnectClient(client);
  // Timed from before the service starts: its own pause may begin before this thread goes on.
  const auto start = std::chrono::steady_clock::now();
  // The service's behaviour runs on its own thread while this one waits.
  std::thread service([this] { GetParam().server(server); });
  const bool receiving = client.WaitUntilReceiving(3s);
  const auto took = std::chrono::steady_clock::now() - start;
  service.join();
  EXPECT_EQ(receiving, GetParam().receiving);
  EXPECT_GE(took, GetParam().atLeast);
  EXPECT_LT(took, GetParam().below);
}

// SendsNothing waits out the whole 3 s limit; every other case must end below 2.5 s, at the first
// bytes or at the close.
INSTANTIATE_TEST_SUITE_P(
    Service, WaitUntilReceivingTest,
    testing::Values(
        ReceivingCase{"SendsAfterAWhile",
                      [](StreamTestServer& s) {
                        std::this_thread::sleep_for(300ms);
                        s.Send(EncodePackets(NumberedRecords(1, Platform::MonotonicSeconds(), 1e-3)));
                      },
                      true, 300ms, 2500ms},
        // Part of a packet is enough: the service has taken the reader on.
        ReceivingCase{"SendsPartOfAHeader",
                      [](StreamTestServer& s) { s.Send(std::vector<unsigned char>(5, 0)); }, true, 0ms, 2500ms},
        ReceivingCase{"SendsNothing", [](StreamTestServer&) {}, false, 3s, 10s},
        ReceivingCase{"ClosesTheConnection",
                      [](StreamTestServer& s) {
                        std::this_thread::sleep_for(100ms);
                        s.Close();
                      },
                      false, 100ms, 2500ms}),
    [](const testing::TestParamInfo<ReceivingCase>& info) { return std::string(info.param.name); });

TEST_F(EventStreamClientTest, StreamConnectedAgainWaitsForItsOwnFirstBytes) {
  ConnectClient(client);
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(1, Platform::MonotonicSeconds(), 1e-3))));
  ASSERT_TRUE(client.WaitUntilReceiving(5s));
  server.Close();
  ASSERT_TRUE(WaitUntil([&] { return !client.IsActive(); }));
  ConnectClient(client);
  // The first connection's bytes do not count for the new one: with nothing sent yet the wait
  // fails.
  EXPECT_FALSE(client.WaitUntilReceiving(200ms));
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(1, Platform::MonotonicSeconds(), 1e-3))));
  EXPECT_TRUE(client.WaitUntilReceiving(5s));
}

TEST_F(EventStreamClientTest, WaitEndsAfterTheConsumerWaitWhenNothingComes) {
  ConnectClient(client);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.WaitForEvents());
  // With nothing sent the wait runs out the full consumer wait and returns false.
  EXPECT_GE(std::chrono::steady_clock::now() - start, kKnobshellConsumerWait);
}

TEST_F(EventStreamClientTest, WaitEndsEarlyWhenTwentyRecordsAreReady) {
  // A 60 s consumer wait, so an early return can only come from the ready records.
  EventStreamClient patient(StreamSettings{60s});
  ConnectClient(patient);
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(kReadyThreshold, Platform::MonotonicSeconds() - 5.0, 1e-3))));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(patient.WaitForEvents());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(EventStreamClientTest, ReceiveBufferThatCannotGrowIsReportedAndTheStreamGoesOn) {
  StreamSettings settings;
  settings.consumerWait = kKnobshellConsumerWait;
  settings.receiveBufferMinimum = 1 << 30;  // beyond what the kernel grants
  EventStreamClient greedy(settings);
  ConnectClient(greedy);
  // The failed buffer request is recorded, yet Connect succeeded and records still flow.
  EXPECT_TRUE(HasError(greedy, kErrorConnection, "Unable to increase receive buffer size."));
  ASSERT_TRUE(server.Send(EncodePackets(NumberedRecords(2, Platform::MonotonicSeconds() - 5.0, 1e-3))));
  EXPECT_EQ(Sequences(Consume(greedy, 2)), Range(0, 2));
}

TEST(EventStreamConnectTest, ConnectWithoutAServerFails) {
  // A plain TEST has no fixture, so nothing listens on the port.
  EventStreamClient client(kKnobshellConsumerWait);
  EXPECT_FALSE(client.Connect());
  EXPECT_FALSE(client.IsActive());
  EXPECT_TRUE(HasError(client, kErrorConnection, "Unable to connect to server"));
}

TEST(EventStreamConnectTest, ListenerThatNeverAcceptsFailsWithinTheBoundAndTheNextConnectWorks) {
  Platform::TcpListener listener;
  // A backlog of 0: once `queued` takes the only place, further handshakes go unanswered.
  ASSERT_EQ(listener.Listen(Platform::kIpv4Loopback, kServerPort, 0), Platform::NetError::kNone);
  // With no room left in its queue the listener drops every further handshake unanswered.
  Platform::TcpSocket queued, dropped;
  ASSERT_EQ(queued.Open(), Platform::NetError::kNone);
  ASSERT_EQ(queued.Connect(Platform::kIpv4Loopback, kServerPort, 2000), Platform::NetError::kNone);
  ASSERT_EQ(dropped.Open(), Platform::NetError::kNone);
  ASSERT_EQ(dropped.Connect(Platform::kIpv4Loopback, kServerPort, 200), Platform::NetError::kTimedOut)
      << "the queue is full";

  EventStreamClient client(kKnobshellConsumerWait);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Connect());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(client.IsActive());
  EXPECT_TRUE(HasError(client, kErrorConnection, "Unable to connect to server"));
  // Connect gives up near kConnectTimeoutMs: no sooner than 100 ms before it and within 5 s after.
  EXPECT_GE(waited, std::chrono::milliseconds(kConnectTimeoutMs) - 100ms);
  EXPECT_LT(waited, std::chrono::milliseconds(kConnectTimeoutMs) + 5s);

  // A service that listens properly again is connected to at once.
  listener.Close();
  // Closing the listener frees the port for the test server.
  StreamTestServer server;
  ASSERT_TRUE(server.Listen(kServerPort));
  EXPECT_TRUE(client.Connect());
  EXPECT_TRUE(server.Accept());
}

TEST(EventStreamConnectTest, ConnectWithoutAFreeDescriptorFails) {
  // The client is built before the limit drops, so only Connect meets it.
  EventStreamClient client(kKnobshellConsumerWait);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  // A soft limit of 0 leaves no descriptor for a new socket.
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const bool connected = client.Connect();
  // The limit is restored before any check, so a failure cannot leave the process without
  // descriptors.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(connected);
  EXPECT_TRUE(HasError(client, kErrorConnection, "Unable to create socket"));
}

}  // namespace
}  // namespace VLM::Telemetry
