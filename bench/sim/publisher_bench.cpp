// The event publisher's cost per record on the publishing thread (the compositor's, or a client
// call's), against the baseline of pushing the same record into one subscriber queue in memory:
// with a reader that keeps up, and with one that never reads (the drop path). The counter
// "vs_queue" is the ratio to that baseline, measured in the same run.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/net/tcp_socket.h"
#include "sim/service/event_publisher.h"
#include "telemetry/event_records.h"
#include "sim/service/subscriber_queue.h"

namespace {

using VLM::Telemetry::EventType;
using VLM::Telemetry::TelemetryEvent;

const TelemetryEvent kRecord = VLM::Telemetry::Records::ProcessEvent(EventType::FrameSubmitted, 42, 1.0);

// Nanoseconds per record of pushing into (and taking out of) a queue.
double QueueBaselineNs() {
  Sim::SubscriberQueue queue(4096);
  std::vector<TelemetryEvent> out(64);
  constexpr int kRecords = 1 << 20;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRecords; ++i) {
    queue.Push(kRecord);
    if (queue.Size() >= 64) queue.Take(out.data(), out.size());
  }
  benchmark::DoNotOptimize(out.data());
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kRecords;
}

void BM_QueuePush(benchmark::State& state) {
  Sim::SubscriberQueue queue(4096);
  std::vector<TelemetryEvent> out(64);
  for (auto _ : state) {
    queue.Push(kRecord);
    if (queue.Size() >= 64) queue.Take(out.data(), out.size());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueuePush);

// Publishes to one subscriber that reads everything (state.range(0) == 1) or nothing (0).
void BM_Publish(benchmark::State& state) {
  const bool reading = state.range(0) == 1;
  const double baseline = QueueBaselineNs();
  Sim::EventPublisher publisher{Sim::EventSubscriber::Options{}};
  if (!publisher.Start(0)) {
    state.SkipWithError("cannot listen");
    return;
  }
  Platform::TcpSocket reader;
  reader.Open();
  reader.Connect(Platform::kIpv4Loopback, publisher.Port());
  while (publisher.SubscriberCount() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::atomic<bool> stop{false};
  std::thread drain([&] {
    std::vector<unsigned char> buffer(1 << 16);
    while (reading && !stop.load(std::memory_order_relaxed)) {
      if (reader.WaitReadable(50) == Platform::PollStatus::kReady && reader.Receive(buffer.data(), buffer.size()) <= 0) {
        return;
      }
    }
  });
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) publisher.Publish(kRecord);
  const double perRecord =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  stop.store(true, std::memory_order_relaxed);
  publisher.Stop();
  drain.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["vs_queue"] = perRecord / baseline;
}
BENCHMARK(BM_Publish)->Arg(1)->Arg(0)->ArgName("reading");

}  // namespace

BENCHMARK_MAIN();
