// Drives arbitrary byte streams, cut at arbitrary points, through the event stream's receive path
// (staging, packet checks, the ring) and its delivery (sort step, batches), as the receive thread
// and the consumer would, and checks what the consumer is handed.
//
// The input is a little program: each step either queues bytes to "send" (raw bytes, or a
// well-formed packet whose records and times come from the input, or that packet repeated), hands
// the next few queued bytes to the receiver as one read, moves the clock on, or dispatches.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "telemetry/event_attachment.h"
#include "telemetry/event_ring.h"
#include "telemetry/packet_assembler.h"
#include "telemetry/packet_writer.h"
#include "telemetry/receive_path.h"
#include "telemetry/stream_error_list.h"

namespace {

using namespace VLM::Telemetry;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "event_stream_fuzzer: %s\n", what);
    std::abort();
  }
}

struct Consumer {
  double cutoff = 0.0;
  uint64_t delivered = 0;
};

void OnBatch(void* context, const TelemetryEvent* const* events, int32_t count) {
  auto* consumer = static_cast<Consumer*>(context);
  Require(count >= 1 && count <= kMaxBatch, "batch size out of range");
  for (int32_t i = 0; i < count; ++i) {
    const TelemetryEvent& e = *events[i];
    Require(e.time < consumer->cutoff, "delivered a record younger than the window (unless released early)");
    Require(AttachmentOf(e) == nullptr, "a received record carries an attachment");
  }
  consumer->delivered += static_cast<uint64_t>(count);
}

double FuzzedTime(FuzzedDataProvider& in, double now) {
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0:
      return 0.0;  // unstamped
    case 1:
      return std::nan("");
    case 2:
      return in.ConsumeFloatingPoint<double>();  // anything, infinities included
    case 3:
      return now + 1e6;  // far ahead
    default:
      // Around now, so the sort step and the window see close calls: -32.768 s .. +32.767 s.
      return now + static_cast<double>(in.ConsumeIntegral<int16_t>()) / 1000.0;
  }
}

void QueuePacket(FuzzedDataProvider& in, double now, std::vector<unsigned char>& packet) {
  const size_t count = in.ConsumeIntegralInRange<size_t>(0, kRecordsPerPacketSent);
  std::vector<TelemetryEvent> records(count);
  for (TelemetryEvent& r : records) {
    if (in.ConsumeBool()) {
      const std::vector<unsigned char> bytes = in.ConsumeBytes<unsigned char>(kRecordSize);
      if (!bytes.empty()) std::memcpy(&r, bytes.data(), bytes.size());
      continue;
    }
    r.type = in.ConsumeBool() ? kAttachmentEventType : in.ConsumeIntegral<int32_t>();
    WritePayload(r, kAttachmentOffset, in.ConsumeIntegral<uint64_t>());
    r.time = FuzzedTime(in, now);
  }
  packet.clear();
  AppendPacket(records, packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  StreamErrorList errors;
  auto ring = std::make_unique<EventRing>(errors);
  ring->SetClientMode(in.ConsumeBool());
  auto staging = std::make_unique<PacketAssembler>();
  std::vector<unsigned char> queued;
  std::vector<unsigned char> packet;  // the last well-formed packet queued
  size_t sent = 0;
  bool connected = true;
  double now = 1000.0;
  Consumer consumer;

  while (in.remaining_bytes() > 0) {
    switch (in.ConsumeIntegralInRange<int>(0, 6)) {
      case 0: {
        const std::vector<unsigned char> raw =
            in.ConsumeBytes<unsigned char>(in.ConsumeIntegralInRange<size_t>(0, 256));
        queued.insert(queued.end(), raw.begin(), raw.end());
        break;
      }
      case 1:
        QueuePacket(in, now, packet);
        queued.insert(queued.end(), packet.begin(), packet.end());
        break;
      case 6: {
        // The same packet again and again: enough records to overflow the ring from a short input.
        const int repeats = in.ConsumeIntegralInRange<int>(1, 400);
        for (int i = 0; i < repeats; ++i) queued.insert(queued.end(), packet.begin(), packet.end());
        break;
      }
      case 2:
      case 3: {
        // One read, or reads of one size until nothing is queued. A read takes at most what is
        // queued and what the staging buffer has room for.
        const bool drain = in.ConsumeBool();
        const size_t want = in.ConsumeIntegralInRange<size_t>(1, kStagingCapacity);
        do {
          if (!connected) break;
          std::span<unsigned char> room = staging->FreeSpace();
          Require(!room.empty(), "staging buffer full while the stream is readable");
          const size_t n = std::min({want, room.size(), queued.size() - sent});
          if (n == 0) break;  // nothing to read: a real read would block here
          std::memcpy(room.data(), queued.data() + sent, n);
          sent += n;
          staging->Commit(n);
          if (PushStagedPackets(*staging, *ring, now) == IntakeResult::kMalformed) {
            connected = false;  // the client closes the connection here
          }
        } while (drain);
        break;
      }
      case 4:
        now += static_cast<double>(in.ConsumeIntegralInRange<uint32_t>(0, 400)) / 1000.0;
        break;
      case 5:
        consumer.cutoff = ring->DeliveryCutoff(now);
        ring->Dispatch(now, OnBatch, &consumer);
        ring->WaitForEvents(std::chrono::milliseconds(0));
        break;
    }
    Require(errors.Snapshot().size() < StreamErrorList::kBound, "error list over its bound");
  }

  // Everything received is either delivered, dropped or still held.
  now += 10.0;
  consumer.cutoff = ring->DeliveryCutoff(now);
  for (int i = 0; i < 2; ++i) ring->Dispatch(now, OnBatch, &consumer);
  const RingCounters counters = ring->Counters();
  Require(counters.held < kRingCapacity, "ring holds more than its capacity");
  Require(consumer.delivered + counters.dropped + counters.held == counters.pushed,
          "records unaccounted for");
  return 0;
}
