/*
 * Runs the simulated box on its own thread. Start opens the serial device and launches Run, which
 * reads in chunks, feeds them to a protocol object, applies any HDMI switch to the model and
 * writes the reply back. Stop raises the flag, joins the thread and only then closes the device,
 * so the thread never reads a closed device.
 */
#include "sim/service/breaker_box.h"

#include <array>

#include "sim/service/runtime_model.h"

namespace Sim {
namespace {
// Bounds how long Stop waits for the thread to see its flag.
constexpr int kReadWaitMs = 100;
}  // namespace

BreakerBox::BreakerBox(RuntimeModel& model, const BreakerBoxOptions& options) : model_(model), options_(options) {}

BreakerBox::~BreakerBox() { Stop(); }

bool BreakerBox::Start(const std::string& folder, std::string& error) {
  if (!device_.Open(options_.port, folder, error)) return false;
  stopping_.store(false, std::memory_order_release);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void BreakerBox::Stop() {
  stopping_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  device_.Close();
}

void BreakerBox::Run() {
  // Built per run, so a restarted thread starts with no half-read line.
  BreakerBoxProtocol protocol(options_.fault);
  std::array<char, 256> buffer;
  while (!stopping_.load(std::memory_order_acquire)) {
    const int64_t count = device_.Read(buffer.data(), buffer.size(), kReadWaitMs);
    // A read error ends the thread for good; only Stop and Start bring it back.
    if (count < 0) return;
    if (count == 0) continue;
    const BreakerBoxProtocol::Output output = protocol.Feed(std::string_view(buffer.data(), static_cast<size_t>(count)));
    // Switch first, then answer: a reader that has the "OK" finds the cable already switched.
    if (output.hdmi) model_.SetHdmi(*output.hdmi);
    if (!output.bytes.empty()) device_.WriteAll(output.bytes.data(), output.bytes.size());
  }
}

}  // namespace Sim
