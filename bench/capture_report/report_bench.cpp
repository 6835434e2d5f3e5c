// capture-report on a capture of 1,000,000 events written by Knobshell's capture code (the
// service's 90 Hz pattern: VSync, compositor frame begin and end, compositor statistics and the
// application's timing per frame, with a focus event first):
//   BM_Summary         the reader and the summary's analysis, in this process;
//   BM_Trace           the reader and the timeline written to a scratch file;
//   BM_SummaryProgram  the capture-report program's summary run as a process of its own, for its
//                      peak resident size (peak_rss_MiB, as /usr/bin/time measures it);
//   BM_CheckProgram    `check` with a budget on every figure that takes one, as a process;
//   BM_CompareProgram  `compare` of that capture with a second one of 1,000,000 events (a later
//                      run of another process), with a gate, as a process.
// The read rate is the bytes of the captures read per second. After the table two lines give the
// figures against the goals: at least 100 MB/s read and a summary in less than 64 MiB; for check
// and compare at least 200 MB/s read and less than 64 MiB.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_reader.h"
#include "capture-report/process_figures.h"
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

// A capture of `kEvents` events of process `processId` from `start` (s) in `name`; empty when it
// cannot be written.
std::string WriteCapture(const char* name, double start, uint64_t processId) {
  const std::string file = ScratchFile(name);
  Knobshell::TelemetryCapture capture;
  if (!capture.Begin(file)) {
    return std::string();
  }
  std::vector<T::TelemetryEvent> records;
  records.push_back(KnobshellTest::ProcessRecord(T::EventType::AppCompositorFocus, start, processId));
  for (uint64_t frame = 0; static_cast<int64_t>(records.size()) < kEvents; ++frame) {
    KnobshellTest::AppendFrame(records, frame, start);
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
}

// The captures, written once for every benchmark of the run: the one every benchmark reads, and
// the later run `compare` sets beside it.
const std::string& Capture() {
  static const std::string path = WriteCapture("capture-report-bench.json", 1000.0, 4242);
  return path;
}

const std::string& LaterCapture() {
  static const std::string path = WriteCapture("capture-report-bench-later.json", 2000.0, 5151);
  return path;
}

int64_t CaptureBytes() { return static_cast<int64_t>(std::filesystem::file_size(Capture())); }
int64_t LaterCaptureBytes() { return static_cast<int64_t>(std::filesystem::file_size(LaterCapture())); }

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

// Runs capture-report with `arguments` under /usr/bin/time, its standard output to /dev/null; false
// unless it exits with one of `statuses`. `peakMiB` is its peak resident size as time measured it:
// the rusage of a child this program spawns would count this program's own pages, which the child
// shares until it runs capture-report.
bool RunProgram(std::vector<std::string> arguments, std::initializer_list<int> statuses, double& peakMiB) {
  const std::string peakFile = ScratchFile("capture-report-bench-peak.txt");
  std::vector<std::string> command = {"/usr/bin/time", "-f", "%M", "-o", peakFile, CAPTURE_REPORT_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : command) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return false;
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return false;
  }
  unsigned long kibibytes = 0;
  FILE* peak = std::fopen(peakFile.c_str(), "r");
  const bool measured = peak != nullptr && std::fscanf(peak, "%lu", &kibibytes) == 1;
  if (peak != nullptr) {
    std::fclose(peak);
  }
  std::filesystem::remove(peakFile);
  peakMiB = static_cast<double>(kibibytes) / 1024.0;
  return measured && std::find(statuses.begin(), statuses.end(), WEXITSTATUS(status)) != statuses.end();
}

// Runs the program with `arguments` once per iteration; `bytes` read per run.
void ProgramBenchmark(benchmark::State& state, const std::vector<std::string>& arguments,
                      std::initializer_list<int> statuses, int64_t bytes) {
  double peakMiB = 0;
  for (auto _ : state) {
    if (!RunProgram(arguments, statuses, peakMiB)) {
      state.SkipWithError(("capture-report " + arguments[0] + " failed (or /usr/bin/time is missing)").c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["peak_rss_MiB"] = peakMiB;
}

void BM_SummaryProgram(benchmark::State& state) {
  ProgramBenchmark(state, {"summary", Capture()}, {0}, CaptureBytes());
}
BENCHMARK(BM_SummaryProgram)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A budget on every figure that takes one; met or missed, either is a whole check.
void BM_CheckProgram(benchmark::State& state) {
  std::vector<std::string> arguments = {"check", Capture()};
  for (const CaptureReport::ProcessFigure& figure : CaptureReport::ProcessFigure::All()) {
    if (figure.TakesBudget()) {
      arguments.push_back("--budget");
      arguments.push_back(figure.Path() + "=13");
    }
  }
  ProgramBenchmark(state, arguments, {0, 1}, CaptureBytes());
}
BENCHMARK(BM_CheckProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CompareProgram(benchmark::State& state) {
  ProgramBenchmark(state, {"compare", Capture(), LaterCapture(), "--max-regression", "10"}, {0, 1},
                   CaptureBytes() + LaterCaptureBytes());
}
BENCHMARK(BM_CompareProgram)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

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
        peakMiB_[name] = rss->second.value;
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
        megabytesPerSecond_["BM_Trace"], peakMiB_["BM_SummaryProgram"]);
    std::printf(
        "check of it %.0f MB/s, peak RSS %.1f MiB; compare with a second one (%.1f MB) %.0f MB/s, peak RSS "
        "%.1f MiB (goals >= 200 MB/s, < 64 MiB)\n",
        megabytesPerSecond_["BM_CheckProgram"], peakMiB_["BM_CheckProgram"],
        static_cast<double>(LaterCaptureBytes()) / 1e6, megabytesPerSecond_["BM_CompareProgram"],
        peakMiB_["BM_CompareProgram"]);
    std::filesystem::remove(Capture());
    std::filesystem::remove(LaterCapture());
  }

 private:
  std::map<std::string, double> megabytesPerSecond_;
  std::map<std::string, double> peakMiB_;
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
