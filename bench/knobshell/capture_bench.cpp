// The telemetry capture with 1,000,000 events: begin-capturing's file, every batch through the
// capture as the consumer thread hands it over (64 records at a time), then end-capturing. Beside
// it, in the same run:
//   BM_RawRecordsToFile      the floor: the same records written to a file as raw bytes;
//   BM_DocumentInMemory      the capture as a document held in memory and written at the end
//                            (the whole "Events" array as Json::Value), for time and memory.
// Each run reports heap_MiB, the heap in use just before its file is finished (the peak for all
// three), and peak_rss_MiB, the process's peak resident size after the run (the runs go in the
// order above, so a later run's figure includes the earlier peaks only when it did not exceed
// them). After the table, one line gives the capture's time and memory against the baselines, and
// one its CPU time against the goal of at most 1 s per million events.
//
// The records are the service's 90 Hz pattern (VSync, compositor frame begin and end, compositor
// statistics, application timing: five captured records per frame) plus one record per frame of
// a type the capture leaves out.

#include <benchmark/benchmark.h>
#include <json/value.h>
#include <json/writer.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/capture_json.h"
#include "knobshell/capture/telemetry_capture.h"
#include "tests/knobshell/capture_records.h"

namespace {

namespace T = VLM::Telemetry;

constexpr int64_t kEvents = 1000000;
constexpr int32_t kBatch = 64;

// One block of records, cycled through: 6 records per frame, 64 frames.
std::vector<T::TelemetryEvent> MakeBlock() {
  std::vector<T::TelemetryEvent> records;
  for (uint64_t frame = 0; frame < 64; ++frame) {
    KnobshellTest::AppendFrame(records, frame, 1000.0);
    records.push_back(KnobshellTest::ProcessRecord(T::EventType::FrameSubmitted, 1000.0, 99));
  }
  return records;
}

const std::vector<T::TelemetryEvent>& Block() {
  static const std::vector<T::TelemetryEvent> block = MakeBlock();
  return block;
}

// Calls `batch` with 1,000,000 record pointers, 64 at a time.
template <typename Batch>
void FeedEvents(Batch&& batch) {
  const std::vector<T::TelemetryEvent>& block = Block();
  const T::TelemetryEvent* pointers[kBatch];
  size_t next = 0;
  for (int64_t fed = 0; fed < kEvents;) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(kBatch, kEvents - fed));
    for (int32_t i = 0; i < count; ++i) {
      pointers[i] = &block[next];
      next = (next + 1) % block.size();
    }
    batch(pointers, count);
    fed += count;
  }
}

double HeapInUseMiB() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string ScratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

void Report(benchmark::State& state, double heapBefore, double heapAtPeak, const std::string& path) {
  state.SetItemsProcessed(state.iterations() * kEvents);
  state.counters["heap_MiB"] = heapAtPeak - heapBefore;
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1048576.0;
  std::filesystem::remove(path);
}

void BM_CaptureToFile(benchmark::State& state) {
  const std::string path = ScratchFile("knobshell-capture-bench.json");
  const double heapBefore = HeapInUseMiB();
  double heapAtPeak = heapBefore;
  for (auto _ : state) {
    Knobshell::TelemetryCapture capture;
    if (!capture.Begin(path)) {
      state.SkipWithError("cannot open the capture file");
      return;
    }
    FeedEvents([&capture](const T::TelemetryEvent* const* events, int32_t count) {
      capture.OnEvents(events, count);
    });
    heapAtPeak = HeapInUseMiB();
    std::string statistics;
    if (!capture.End(statistics)) {
      state.SkipWithError("the capture file was not written");
      return;
    }
    benchmark::DoNotOptimize(statistics.data());
  }
  Report(state, heapBefore, heapAtPeak, path);
}
BENCHMARK(BM_CaptureToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_RawRecordsToFile(benchmark::State& state) {
  const std::string path = ScratchFile("knobshell-raw-bench.bin");
  const double heapBefore = HeapInUseMiB();
  double heapAtPeak = heapBefore;
  for (auto _ : state) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    FeedEvents([&file](const T::TelemetryEvent* const* events, int32_t count) {
      for (int32_t i = 0; i < count; ++i) {
        file.write(reinterpret_cast<const char*>(events[i]), sizeof(T::TelemetryEvent));
      }
      file.flush();  // as the capture hands each batch to the system
    });
    heapAtPeak = HeapInUseMiB();
  }
  Report(state, heapBefore, heapAtPeak, path);
}
BENCHMARK(BM_RawRecordsToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_DocumentInMemory(benchmark::State& state) {
  const std::string path = ScratchFile("knobshell-document-bench.json");
  const double heapBefore = HeapInUseMiB();
  double heapAtPeak = heapBefore;
  for (auto _ : state) {
    Json::Value document(Json::objectValue);
    Json::Value& events = document["Events"] = Json::Value(Json::arrayValue);
    FeedEvents([&events](const T::TelemetryEvent* const* batch, int32_t count) {
      Json::Value object;
      for (int32_t i = 0; i < count; ++i) {
        if (TestSupport::CaptureEventJson(*batch[i], object)) {
          events.append(std::move(object));
        }
      }
    });
    heapAtPeak = HeapInUseMiB();
    document["Stats"] = Json::Value(Json::objectValue);
    std::ofstream file(path, std::ios::trunc);
    std::unique_ptr<Json::StreamWriter> writer(Json::StreamWriterBuilder().newStreamWriter());
    writer->write(document, &file);
  }
  Report(state, heapBefore, heapAtPeak, path);
}
BENCHMARK(BM_DocumentInMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Prints the table as usual, then the capture against its baselines.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      milliseconds_[name] = run.GetAdjustedRealTime();
      cpuMilliseconds_[name] = run.GetAdjustedCPUTime();
      const auto heap = run.counters.find("heap_MiB");
      if (heap != run.counters.end()) {
        heap_[name] = heap->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double capture = milliseconds_["BM_CaptureToFile"];
    const double raw = milliseconds_["BM_RawRecordsToFile"];
    const double document = milliseconds_["BM_DocumentInMemory"];
    if (capture > 0 && raw > 0 && document > 0) {
      std::printf(
          "1,000,000 events: capture %.0f ms (%.1f MiB heap), raw records %.0f ms (ratio %.1f), "
          "document in memory %.0f ms (ratio %.2f, %.1f MiB heap)\n",
          capture, heap_["BM_CaptureToFile"], raw, capture / raw, document, capture / document,
          heap_["BM_DocumentInMemory"]);
      std::printf("capture CPU time %.0f ms per 1,000,000 events (goal: at most 1000 ms)\n",
                  cpuMilliseconds_["BM_CaptureToFile"]);
    }
  }

 private:
  std::map<std::string, double> milliseconds_;
  std::map<std::string, double> cpuMilliseconds_;
  std::map<std::string, double> heap_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
