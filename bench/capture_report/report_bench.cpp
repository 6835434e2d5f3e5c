// capture-report on a capture of 1,000,000 events written by Knobshell's capture code (the
// service's 90 Hz pattern: VSync, compositor frame begin and end, compositor statistics and the
// application's timing per frame, with a focus event first):
//   BM_Summary         the reader and the summary's analysis, in this process;
//   BM_Trace           the reader and the timeline written to a scratch file;
//   BM_SummaryProgram  the capture-report program's summary run as a process of its own, for its
//                      peak resident size (peak_rss_MiB).
// The read rate is the capture's bytes per second. After the table one line gives the figures
// against the goals: at least 100 MB/s read, a summary in less than 64 MiB.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_reader.h"
#include "capture-report/trace_export.h"
#include "knobshell/capture/telemetry_capture.h"
#include "tests/knobshell/capture_records.h"

extern char** environ;

namespace {

namespace T = VLM::Telemetry;

constexpr int64_t kEvents = 1000000;

std::string ScratchFile(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The capture, written once for every benchmark of the run.
const std::string& Capture() {
  static const std::string path = [] {
    const std::string file = ScratchFile("capture-report-bench.json");
    Knobshell::TelemetryCapture capture;
    if (!capture.Begin(file)) {
      return std::string();
    }
    std::vector<T::TelemetryEvent> records;
    records.push_back(KnobshellTest::ProcessRecord(T::EventType::AppCompositorFocus, 1000.0, 4242));
    for (uint64_t frame = 0; static_cast<int64_t>(records.size()) < kEvents; ++frame) {
      KnobshellTest::AppendFrame(records, frame, 1000.0);
      if (records.size() >= 65536 || static_cast<int64_t>(records.size()) >= kEvents) {
        std::vector<const T::TelemetryEvent*> pointers;
        for (const T::TelemetryEvent& record : records) {
          pointers.push_back(&record);
        }
        capture.OnEvents(pointers.data(), static_cast<int32_t>(pointers.size()));
        records.clear();
        if (static_cast<int64_t>(frame) * 5 >= kEvents) {
          break;
        }
      }
    }
    std::string statistics;
    capture.End(statistics);
    return file;
  }();
  return path;
}

int64_t CaptureBytes() { return static_cast<int64_t>(std::filesystem::file_size(Capture())); }

void BM_Summary(benchmark::State& state) {
  if (Capture().empty()) {
    state.SkipWithError("cannot write the capture");
    return;
  }
  for (auto _ : state) {
    CaptureReport::CaptureAnalysis analysis;
    CaptureReport::ReadError error;
    if (!CaptureReport::ReadCapture(Capture(), analysis, error)) {
      state.SkipWithError(error.message.c_str());
      return;
    }
    benchmark::DoNotOptimize(analysis.Events());
    state.counters["events"] = static_cast<double>(analysis.Events());
  }
  state.SetBytesProcessed(state.iterations() * CaptureBytes());
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Trace(benchmark::State& state) {
  const std::string out = ScratchFile("capture-report-bench-trace.json");
  for (auto _ : state) {
    FILE* file = std::fopen(out.c_str(), "wb");
    CaptureReport::TraceExport trace(file);
    CaptureReport::ReadError error;
    const bool read = CaptureReport::ReadCapture(Capture(), trace, error);
    trace.Finish();
    std::fclose(file);
    if (!read) {
      state.SkipWithError(error.message.c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * CaptureBytes());
  state.counters["trace_MiB"] = static_cast<double>(std::filesystem::file_size(out)) / 1048576.0;
  std::filesystem::remove(out);
}
BENCHMARK(BM_Trace)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SummaryProgram(benchmark::State& state) {
  double peakMiB = 0;
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = CAPTURE_REPORT_PATH, command = "summary", file = Capture();
    char* argv[] = {program.data(), command.data(), file.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      state.SkipWithError("cannot start capture-report");
      return;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("capture-report failed");
      return;
    }
    peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.SetBytesProcessed(state.iterations() * CaptureBytes());
  state.counters["peak_rss_MiB"] = peakMiB;
}
BENCHMARK(BM_SummaryProgram)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Prints the table as usual, then the figures against the goals.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      const auto rate = run.counters.find("bytes_per_second");
      if (rate != run.counters.end()) {
        megabytesPerSecond_[name] = rate->second.value / 1e6;
      }
      const auto rss = run.counters.find("peak_rss_MiB");
      if (rss != run.counters.end()) {
        peakMiB_ = rss->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "1,000,000-event capture (%.1f MB): summary %.0f MB/s, trace %.0f MB/s (goal >= 100 MB/s); "
        "capture-report summary peak RSS %.1f MiB (goal < 64 MiB)\n",
        static_cast<double>(CaptureBytes()) / 1e6, megabytesPerSecond_["BM_Summary"],
        megabytesPerSecond_["BM_Trace"], peakMiB_);
    std::filesystem::remove(Capture());
  }

 private:
  std::map<std::string, double> megabytesPerSecond_;
  double peakMiB_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
