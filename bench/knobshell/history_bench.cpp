// The command history against a 100 MB history file of short lines (about 5.5 million):
//   BM_LoadHugeFile   the shell's start: the newest lines read from the file's end;
//   BM_AddAtTheLimit  one line typed with the history at its limit: an append under the file's
//                     lock, and now and then a rewrite of the file from what it holds.
// Each run's files live in a folder of their own under the temporary folder, removed afterwards.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "knobshell/shell/command_history.h"

namespace {

using Knobshell::CommandHistory;

constexpr std::uint64_t kFileBytes = 100u << 20;

// A folder of its own, removed with everything in it.
class Folder {
 public:
  Folder() {
    path_ = std::filesystem::temp_directory_path() /
            ("knobshell-history-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(path_);
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void WriteHugeHistory(const std::string& path) {
  std::ofstream file(path, std::ios::binary);
  std::string buffer;
  std::uint64_t written = 0;
  for (std::uint64_t index = 0; written < kFileBytes; ++index) {
    buffer += "layerhud select " + std::to_string(index) + "\n";
    if (buffer.size() >= (1u << 20)) {
      file << buffer;
      written += buffer.size();
      buffer.clear();
    }
  }
  file << buffer;
}

void BM_LoadHugeFile(benchmark::State& state) {
  Folder folder;
  const std::string path = folder / "history";
  WriteHugeHistory(path);
  for (auto _ : state) {
    CommandHistory history(path);
    history.Load();
    benchmark::DoNotOptimize(history.Lines().data());
  }
}
BENCHMARK(BM_LoadHugeFile)->Unit(benchmark::kMillisecond);

void BM_AddAtTheLimit(benchmark::State& state) {
  Folder folder;
  const std::string path = folder / "history";
  CommandHistory history(path);
  for (std::size_t index = 0; index < CommandHistory::kMaxLines; ++index) {
    history.Add("layerhud select " + std::to_string(index));
  }
  std::size_t typed = 0;
  for (auto _ : state) {
    history.Add("perfhud set-mode " + std::to_string(typed++));
  }
}
BENCHMARK(BM_AddAtTheLimit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
