// Records per second that the event stream client delivers through Dispatch, beside a baseline
// taken in the same run: a receiver that only reads the same bytes off the same kind of socket.
//
// A sender thread writes 64-record packets over loopback. The records are stamped a few seconds in
// the past, so they are ready as soon as they arrive and the ordering window adds no wait (with
// live stamps each record is held 0.15 s, which caps a lossless stream at about
// 2,199 / 0.15 = 14,660 records per second by design). The consumer runs the loop both programs
// run: WaitForEvents, then Dispatch, touching every record.
//
// Ways of sending, each for the client and for the baseline (the benchmark argument):
//   window:16, window:32  the consumer keeps up: the sender never has more than 16 or 32 packets
//              (1,024 or 2,048 records) beyond what the consumer has taken, fewer than the ring
//              holds, so nothing can be lost and the figure is the pipeline's throughput;
//   window:0   flood: the sender writes as fast as the socket takes it; when the consumer falls
//              behind by more than the ring holds, the oldest records are dropped ("lost").
//
// BM_LiveStampedDelivered sends records stamped with the live time as each packet goes out, and
// numbered, the way the service sends them: the ring then has to release records before their
// window is over to deliver more than about 14,660 a second. It reports records delivered per
// second (only the ones that came in order), the records lost ("lost", counted by the client) and
// any that came out of order ("disorder", which must stay 0). Its window:32 keeps 2,048 records
// outstanding, more than the ring holds back under pressure; window:0 floods.
//
// The client talks to a listener on a free port rather than the service's, so the benchmark can
// run beside a live service. After the table, one line per way of sending gives both rates and
// their ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/net/tcp_listener.h"
#include "platform/net/tcp_socket.h"
#include "telemetry/event_stream_client.h"
#include "telemetry/packet_writer.h"

namespace {

using namespace VLM::Telemetry;

constexpr uint64_t kRecordsPerPacket = 64;
constexpr uint64_t kPacketsPerIteration = 2000;
constexpr uint64_t kRecordsPerIteration = kRecordsPerPacket * kPacketsPerIteration;
// A multiple of the ready threshold, so the last records of an iteration wake the consumer
// without waiting out its wait.
static_assert(kRecordsPerIteration % kReadyThreshold == 0);
constexpr size_t kPacketBytes = kPacketHeaderSize + kRecordsPerPacket * kRecordSize;

constexpr size_t kSequenceOffset = 0;  // payload bytes 0..7 of a live-stamped record: its number

std::vector<unsigned char> MakePacket() {
  std::vector<TelemetryEvent> records(kRecordsPerPacket);
  const double past = Platform::MonotonicSeconds() - 5.0;
  for (size_t i = 0; i < records.size(); ++i) {
    records[i] = TelemetryEvent{};
    records[i].type = static_cast<int32_t>(EventType::VSync);
    records[i].time = past + 1e-9 * static_cast<double>(i);
  }
  std::vector<unsigned char> packet;
  AppendPacket(records, packet);
  return packet;
}

// The sending side of a loopback connection, with the optional window.
class Sender {
 public:
  bool Listen() { return listener_.Listen(Platform::kIpv4Loopback, 0) == Platform::NetError::kNone; }
  uint16_t Port() const { return listener_.Port(); }
  bool Accept() {
    return listener_.WaitAcceptable(5000) == Platform::PollStatus::kReady &&
           listener_.Accept(peer_) == Platform::NetError::kNone;
  }

  // Sends one iteration's packets from a thread of its own. With a window, waits while `window`
  // packets are beyond `taken` (packets the receiving side has finished with). Live: each packet
  // is stamped with the time it is sent at and its records numbered on from the last.
  std::thread SendIteration(uint64_t window, std::atomic<uint64_t>& taken, bool live = false) {
    return std::thread([this, window, &taken, live] {
      for (uint64_t p = 0; p < kPacketsPerIteration; ++p) {
        if (window > 0) {
          for (uint64_t t = taken.load(); sent_ - t >= window; t = taken.load()) taken.wait(t);
        }
        if (live) Stamp();
        if (!peer_.SendAll(packet_.data(), packet_.size())) return;
        ++sent_;
      }
    });
  }

 private:
  void Stamp() {
    const double now = Platform::MonotonicSeconds();
    for (uint64_t i = 0; i < kRecordsPerPacket; ++i) {
      unsigned char* record = packet_.data() + kPacketHeaderSize + i * kRecordSize;
      const uint64_t sequence = sent_ * kRecordsPerPacket + i;
      std::memcpy(record + offsetof(TelemetryEvent, payload) + kSequenceOffset, &sequence, sizeof sequence);
      std::memcpy(record + offsetof(TelemetryEvent, time), &now, sizeof now);
    }
  }

  Platform::TcpListener listener_;
  Platform::TcpSocket peer_;
  std::vector<unsigned char> packet_ = MakePacket();  // sender thread, while it runs
  uint64_t sent_ = 0;  // sender thread; iterations run one after another
};

void BM_RawRecvBaseline(benchmark::State& state) {
  const uint64_t window = static_cast<uint64_t>(state.range(0));
  Sender sender;
  Platform::TcpSocket receiver;
  if (!sender.Listen() || receiver.Open() != Platform::NetError::kNone ||
      receiver.Connect(Platform::kIpv4Loopback, sender.Port()) != Platform::NetError::kNone ||
      !sender.Accept()) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::vector<unsigned char> buffer(kStagingCapacity);
  std::atomic<uint64_t> taken{0};
  uint64_t bytes = 0;
  for (auto _ : state) {
    std::thread sending = sender.SendIteration(window, taken);
    const uint64_t target = bytes + kPacketsPerIteration * kPacketBytes;
    while (bytes < target) {
      const int64_t n = receiver.Receive(buffer.data(), buffer.size());
      if (n <= 0) break;
      bytes += static_cast<uint64_t>(n);
      taken.store(bytes / kPacketBytes);
      taken.notify_one();
    }
    sending.join();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(bytes / kPacketBytes * kRecordsPerPacket));
}

// A client of Knobshell's settings connected to `sender`, which starts listening here; null (the
// benchmark marked skipped) when either side fails.
std::unique_ptr<EventStreamClient> ConnectClient(benchmark::State& state, Sender& sender) {
  if (!sender.Listen()) {
    state.SkipWithError("no listener");
    return nullptr;
  }
  StreamSettings settings;
  settings.consumerWait = kKnobshellConsumerWait;
  settings.port = sender.Port();
  auto client = std::make_unique<EventStreamClient>(settings);
  if (!client->Connect() || !sender.Accept()) {
    state.SkipWithError("client did not connect");
    return nullptr;
  }
  return client;
}

void BM_DispatchDelivered(benchmark::State& state) {
  const uint64_t window = static_cast<uint64_t>(state.range(0));
  Sender sender;
  std::unique_ptr<EventStreamClient> connected = ConnectClient(state, sender);
  if (!connected) return;
  EventStreamClient& client = *connected;

  std::atomic<uint64_t> taken{0};
  uint64_t delivered = 0;
  int64_t touched = 0;
  auto consume = [&](const TelemetryEvent* const* events, int32_t count) {
    for (int32_t i = 0; i < count; ++i) touched += events[i]->type;
    delivered += static_cast<uint64_t>(count);
    taken.store(delivered / kRecordsPerPacket);
    taken.notify_one();
  };
  for (auto _ : state) {
    const uint64_t target = delivered + kRecordsPerIteration;
    const uint64_t droppedBefore = client.Counters().dropped;
    std::thread sending = sender.SendIteration(window, taken);
    // Until every record of the iteration is delivered or known to be lost.
    while (delivered + (client.Counters().dropped - droppedBefore) < target) {
      client.WaitForEvents();
      client.Dispatch(consume);
    }
    sending.join();
  }
  benchmark::DoNotOptimize(touched);
  state.SetItemsProcessed(static_cast<int64_t>(delivered));
  state.counters["lost"] = static_cast<double>(client.Counters().dropped);
}

void BM_LiveStampedDelivered(benchmark::State& state) {
  const uint64_t window = static_cast<uint64_t>(state.range(0));
  Sender sender;
  std::unique_ptr<EventStreamClient> connected = ConnectClient(state, sender);
  if (!connected) return;
  EventStreamClient& client = *connected;

  std::atomic<uint64_t> taken{0};
  uint64_t delivered = 0;
  uint64_t disorder = 0;
  int64_t last = -1;
  auto consume = [&](const TelemetryEvent* const* events, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      const auto sequence = static_cast<int64_t>(ReadPayload<uint64_t>(*events[i], kSequenceOffset));
      if (sequence <= last) ++disorder;
      last = sequence;
    }
    delivered += static_cast<uint64_t>(count);
    taken.store((delivered + client.Counters().dropped) / kRecordsPerPacket);
    taken.notify_one();
  };
  // The last records of an iteration are too few to press the ring and wait out the window; they
  // are left to the next iteration rather than timed here, so the figure is the steady rate.
  constexpr uint64_t kCarriedOver = kPressureMark + kRecordsPerPacket;
  uint64_t target = 0;
  for (auto _ : state) {
    target += kRecordsPerIteration;
    std::thread sending = sender.SendIteration(window, taken, true);
    while (delivered + client.Counters().dropped + kCarriedOver < target) {
      client.WaitForEvents();
      client.Dispatch(consume);
    }
    sending.join();
  }
  benchmark::DoNotOptimize(last);
  state.SetItemsProcessed(static_cast<int64_t>(delivered - disorder));
  state.counters["lost"] = static_cast<double>(client.Counters().dropped);
  state.counters["disorder"] = static_cast<double>(disorder);
  state.counters["early"] = static_cast<double>(client.Counters().released);
}

BENCHMARK(BM_RawRecvBaseline)->ArgName("window")->Arg(16)->Arg(32)->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DispatchDelivered)->ArgName("window")->Arg(16)->Arg(32)->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LiveStampedDelivered)->ArgName("window")->Arg(32)->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints, after the usual table, delivered records per second against the baseline for each way
// of sending.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto rate = run.counters.find("items_per_second");
      if (rate == run.counters.end()) continue;
      const std::string name = run.benchmark_name();
      const size_t at = name.find("window:");
      if (at == std::string::npos) continue;
      const std::string window = name.substr(at, name.find('/', at) - at);
      if (name.rfind("BM_LiveStampedDelivered", 0) == 0) {
        const auto lost = run.counters.find("lost");
        live_.push_back(window + ": delivered " + std::to_string(static_cast<long long>(rate->second.value)) +
                        " records/s in order with live time stamps (lost " +
                        std::to_string(lost == run.counters.end() ? 0LL : static_cast<long long>(lost->second.value)) +
                        ")");
        continue;
      }
      (name.rfind("BM_RawRecvBaseline", 0) == 0 ? baseline_ : delivered_)[window] = rate->second.value;
      const auto lost = run.counters.find("lost");
      if (lost != run.counters.end()) lost_[window] = lost->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const auto& [window, delivered] : delivered_) {
      const auto baseline = baseline_.find(window);
      if (baseline == baseline_.end() || delivered <= 0) continue;
      std::printf("%s: delivered %.0f records/s (lost %.0f), raw recv %.0f records/s, recv/delivered %.2f\n",
                  window.c_str(), delivered, lost_[window], baseline->second, baseline->second / delivered);
    }
    for (const std::string& line : live_) std::printf("live %s\n", line.c_str());
  }

 private:
  std::map<std::string, double> baseline_;
  std::map<std::string, double> delivered_;
  std::map<std::string, double> lost_;
  std::vector<std::string> live_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
