// vlm-service: the simulated Velmor runtime service. Runs until SIGTERM or SIGINT (or its
// --max-lifetime-ms), then takes every endpoint down and exits 0.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ipc/peer_watch.h"
#include "sim/platform/termination_signals.h"
#include "sim/service/vlm_service.h"

namespace {

bool WriteReadyFile(const std::string& path, long pid) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << pid << "\n";
    if (!out) return false;
  }
  // Renamed into place, so a reader never sees half a file.
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Sim::ServiceOptions options;
  std::string error;
  if (!Sim::ParseServiceOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "vlm-service: %s\n%s", error.c_str(), Sim::ServiceUsage().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(Sim::ServiceUsage().c_str(), stdout);
    return 0;
  }

  // Before any thread starts, so every thread inherits the mask.
  if (!Platform::BlockTerminationSignals()) {
    std::fprintf(stderr, "vlm-service: cannot block the termination signals\n");
    return 1;
  }

  Sim::VlmService service(options);
  if (!service.Start(error)) {
    std::fprintf(stderr, "vlm-service: %s\n", error.c_str());
    return 1;
  }
  if (!options.readyFile.empty() && !WriteReadyFile(options.readyFile, Platform::CurrentProcessId())) {
    std::fprintf(stderr, "vlm-service: cannot write %s\n", options.readyFile.c_str());
    return 1;
  }
  std::fprintf(stdout, "vlm-service: ready\n");
  std::fflush(stdout);

  const double started = Platform::MonotonicSeconds();
  while (!Platform::WaitForTerminationSignal(100)) {
    if (options.maxLifetime > 0 && Platform::MonotonicSeconds() - started >= options.maxLifetime) break;
  }
  service.Stop();
  std::fprintf(stdout, "vlm-service: stopped\n");
  return 0;
}
