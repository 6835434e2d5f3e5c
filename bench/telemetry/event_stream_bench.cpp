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
// The client talks to a listener on a free port rather than the service's, so the benchmark can
// run beside a live service. After the table, one line per way of sending gives both rates and
// their ratio.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <map>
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
  // packets are beyond `taken` (packets the receiving side has finished with).
  std::thread SendIteration(uint64_t window, std::atomic<uint64_t>& taken) {
    return std::thread([this, window, &taken] {
      for (uint64_t p = 0; p < kPacketsPerIteration; ++p) {
        if (window > 0) {
          for (uint64_t t = taken.load(); sent_ - t >= window; t = taken.load()) taken.wait(t);
        }
        if (!peer_.SendAll(packet_.data(), packet_.size())) return;
        ++sent_;
      }
    });
  }

 private:
  Platform::TcpListener listener_;
  Platform::TcpSocket peer_;
  const std::vector<unsigned char> packet_ = MakePacket();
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

void BM_DispatchDelivered(benchmark::State& state) {
  const uint64_t window = static_cast<uint64_t>(state.range(0));
  Sender sender;
  if (!sender.Listen()) {
    state.SkipWithError("no listener");
    return;
  }
  StreamSettings settings;
  settings.consumerWait = kKnobshellConsumerWait;
  settings.port = sender.Port();
  EventStreamClient client(settings);
  if (!client.Connect() || !sender.Accept()) {
    state.SkipWithError("client did not connect");
    return;
  }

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

BENCHMARK(BM_RawRecvBaseline)->ArgName("window")->Arg(16)->Arg(32)->Arg(0)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DispatchDelivered)->ArgName("window")->Arg(16)->Arg(32)->Arg(0)->UseRealTime()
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
  }

 private:
  std::map<std::string, double> baseline_;
  std::map<std::string, double> delivered_;
  std::map<std::string, double> lost_;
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
