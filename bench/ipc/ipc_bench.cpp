// IPC costs beside their baselines, client and server in two processes:
//   a small call (one string out, two integers back) beside a SOCK_SEQPACKET ping-pong of the same
//   bytes; one-way messages of 64 B, 4 KiB and 1 MiB beside memcpy of the same sizes.
// The ratios are printed after the table.
//
//   ipc_bench [benchmark flags]   the table and the ratios
//   ipc_bench --idle              instead: the CPU time of a server with a connected client and no
//                                 calls for 10 s, and of a caller waiting 10 s for a reply
// Placement: the server process inherits this one's CPU affinity (taskset -c 0 ipc_bench puts
// both on one core); VLM_IPC_BENCH_PEER_CPU=N moves the server alone to CPU N.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/outgoing_call.h"
#include "platform/ipc/endpoint_socket.h"
#include "platform/ipc/peer_watch.h"
#include "platform/process.h"

namespace {

const std::string kRequest =
    "{\"requestData\":\"\",\"requestName\":\"/life_cycle/get_actual_location\",\"sequenceId\":\"0\"}";

std::shared_ptr<IPC::Client> client;
Platform::EndpointSocket ping;
pid_t serverPid = 0;

// CPU time of each thread of a process so far, by thread id, in nanoseconds (the scheduler's count).
using ThreadTimes = std::map<std::string, long long>;
ThreadTimes ProcessThreadTimes(pid_t pid);
// CPU time a process used between two samples: threads that ended in between are not counted, so
// the difference never goes negative.
long long CpuBetween(const ThreadTimes& before, const ThreadTimes& after) {
  long long total = 0;
  for (const auto& [tid, ns] : after) {
    auto it = before.find(tid);
    total += ns - (it == before.end() ? 0 : it->second);
  }
  return total;
}
long long ProcessCpuNs(pid_t pid) {
  long long total = 0;
  for (const auto& entry : ProcessThreadTimes(pid)) total += entry.second;
  return total;
}

// The bytes a small call puts on the wire: flag, kind, key "toHub", the request string.
std::vector<uint8_t> SmallCallBytes() {
  IPC::MessageBuffer m;
  m.StartWrite(0, false);
  m.WriteByte(0);
  m.WriteKey(IPC::FunctionKey("toHub"));
  m.WriteString(kRequest);
  return std::vector<uint8_t>(m.Data(), m.Data() + m.Position());
}

void BM_SmallCall(benchmark::State& state) {
  IPC::CallProxy toHub(client, "toHub");
  for (auto _ : state) {
    int64_t a = 0, b = 0;
    if (toHub.Invoke(1, std::tie(a, b), kRequest) != 0) {
      state.SkipWithError("call failed");
      break;
    }
  }
}
BENCHMARK(BM_SmallCall)->UseRealTime();

// Small calls 2 ms apart, as a program that calls now and then makes them: what the spin before
// each wait costs when the other side is not about to answer (server CPU per call).
void BM_IsolatedCall(benchmark::State& state) {
  IPC::CallProxy toHub(client, "toHub");
  const long long before = ProcessCpuNs(serverPid);
  for (auto _ : state) {
    int64_t a = 0, b = 0;
    if (toHub.Invoke(1, std::tie(a, b), kRequest) != 0) {
      state.SkipWithError("call failed");
      break;
    }
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.ResumeTiming();
  }
  state.counters["server_cpu_us_per_call"] =
      static_cast<double>(ProcessCpuNs(serverPid) - before) / 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IsolatedCall)->UseRealTime()->Iterations(500);

void BM_SeqpacketPingPong(benchmark::State& state) {
  const std::vector<uint8_t> request = SmallCallBytes();
  uint8_t reply[64];
  for (auto _ : state) {
    size_t length = 0;
    if (!ping.Send(request.data(), request.size()) ||
        ping.Receive(reply, sizeof reply, length, -1) != Platform::EndpointSocket::ReceiveStatus::Received) {
      state.SkipWithError("ping failed");
      break;
    }
  }
}
BENCHMARK(BM_SeqpacketPingPong)->UseRealTime();

void BM_OneWay(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  // The message is `size` bytes: flag, kind, key "sink" (12), string length (8), payload.
  const std::string payload(size - 22, 'p');
  const IPC::FunctionKey key("sink");
  for (auto _ : state) {
    IPC::OutgoingCall call;
    call.SetWithoutReply(true);
    if (client->BeginCall(0, call) != 0) {
      state.SkipWithError("begin failed");
      break;
    }
    call.Message().WriteKey(key);
    call.Message().WriteString(payload);
    if (call.End() != 0) {
      state.SkipWithError("send failed");
      break;
    }
  }
  // Everything sent has been consumed once a call on the same channel returns.
  IPC::CallProxy sync(client, "sync");
  int64_t v = 0;
  sync.Invoke(0, std::tie(v));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_OneWay)->Arg(64)->Arg(4096)->Arg(1 << 20)->UseRealTime();

void BM_Memcpy(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<char> from(size, 'm'), to(size);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Prints the table as usual and keeps each run's time and rate for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) rate[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto ns = [this](const char* name) { auto it = nanoseconds.find(name); return it == nanoseconds.end() ? 0.0 : it->second; };
    auto bps = [this](const std::string& name) { auto it = rate.find(name); return it == rate.end() ? 0.0 : it->second; };
    double call = ns("BM_SmallCall/real_time"), pingPong = ns("BM_SeqpacketPingPong/real_time");
    if (call > 0 && pingPong > 0) {
      std::printf("small call round trip / SOCK_SEQPACKET ping-pong: %.3f (goal <= 0.10)\n", call / pingPong);
    }
    for (const char* size : {"64", "4096", "1048576"}) {
      double ipc = bps(std::string("BM_OneWay/") + size + "/real_time"), copy = bps(std::string("BM_Memcpy/") + size);
      if (ipc > 0 && copy > 0) {
        std::printf("one-way %s B: %.1f MiB/s, memcpy %.1f MiB/s, ratio %.3f%s\n", size, ipc / 1048576, copy / 1048576,
                    ipc / copy, std::string(size) == "1048576" ? " (goal >= 0.40)" : "");
      }
    }
  }

 private:
  std::map<std::string, double> nanoseconds, rate;
};

ThreadTimes ProcessThreadTimes(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  ThreadTimes times;
  if (DIR* dir = opendir(tasks.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
      long long onCpu = 0;
      if (stat >> onCpu) times[entry->d_name] = onCpu;
    }
    closedir(dir);
  }
  return times;
}

long long ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The idle costs: nothing happens for 10 s, then a call the server answers after 10 s.
void MeasureIdle(pid_t server) {
  // Settle first: the connection's handshake threads may still be ending.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const ThreadTimes serverBefore = ProcessThreadTimes(server), clientBefore = ProcessThreadTimes(getpid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  std::printf("idle 10 s with a connected client: server %.3f ms CPU, client %.3f ms CPU (goal <= 2 ms each)\n",
              CpuBetween(serverBefore, ProcessThreadTimes(server)) / 1e6,
              CpuBetween(clientBefore, ProcessThreadTimes(getpid())) / 1e6);
  IPC::CallProxy slow(client, "slow");
  int64_t v = 0;
  const ThreadTimes processBefore = ProcessThreadTimes(getpid()), serverBeforeCall = ProcessThreadTimes(server);
  const long long callerBefore = ThreadCpuNs();
  const uint8_t rc = slow.Invoke(1, std::tie(v));
  const long long caller = ThreadCpuNs() - callerBefore;
  std::printf("caller waiting 10 s for a reply (rc %d): caller thread %.3f ms CPU, client process %.3f ms, "
              "server %.3f ms (goal <= 2 ms)\n",
              rc, caller / 1e6, CpuBetween(processBefore, ProcessThreadTimes(getpid())) / 1e6,
              CpuBetween(serverBeforeCall, ProcessThreadTimes(server)) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  bool idle = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--idle") {
      idle = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  }
  benchmark::Initialize(&argc, argv);
  const std::string endpoint = "VlmIpcBench" + std::to_string(Platform::CurrentProcessId());
  setenv("VLM_IPC_BENCH_ENDPOINT", endpoint.c_str(), 1);
  int error = 0;
  Platform::ChildProcess server = Platform::ChildProcess::Start(IPC_BENCH_PEER_PATH, error);
  if (!server.Valid()) {
    std::fprintf(stderr, "cannot start the benchmark server: error %d\n", error);
    return 1;
  }
  serverPid = server.Pid();
  client = std::make_shared<IPC::Client>(nullptr);
  IPC::ConnectParams params;
  params.endpointName = endpoint;
  int32_t result = 1;
  for (int i = 0; i < 500 && result != 0; ++i) {
    result = client->Connect(params);
    if (result != 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  bool pinged = false;
  for (int i = 0; i < 500 && result == 0 && !pinged; ++i) {
    pinged = Platform::EndpointSocket::Connect(endpoint + "Ping", 1000, ping) ==
             Platform::EndpointSocket::ConnectStatus::Connected;
    if (!pinged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (result != 0 || !pinged) {
    std::fprintf(stderr, "cannot reach the benchmark server (result %d)\n", result);
    server.Kill();
    server.Reap();
    return 1;
  }
  if (idle) {
    MeasureIdle(server.Pid());
  } else {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
  }
  client.reset();
  ping = Platform::EndpointSocket();
  server.Kill();
  server.Reap();
  benchmark::Shutdown();
  return 0;
}
