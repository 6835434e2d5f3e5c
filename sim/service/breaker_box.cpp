#include "sim/service/breaker_box.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "sim/service/runtime_model.h"

namespace Sim {
namespace {
constexpr int kReadWaitMs = 100;
}  // namespace

BreakerBox::BreakerBox(RuntimeModel& model, const BreakerBoxOptions& options) : model_(model), options_(options) {}

BreakerBox::~BreakerBox() { Stop(); }

bool BreakerBox::Start(const std::string& folder, std::string& error) {
  namespace fs = std::filesystem;
  if (!terminal_.Open()) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  const fs::path link = fs::path(folder) / ("COM" + std::to_string(options_.port));
  std::error_code code;
  if (fs::is_symlink(fs::symlink_status(link, code))) {
    fs::remove(link, code);
  } else if (fs::exists(fs::symlink_status(link, code))) {
    error = link.string() + " exists and is not a link";
    return false;
  }
  fs::create_symlink(terminal_.SlavePath(), link, code);
  if (code) {
    error = "cannot link " + link.string() + ": " + code.message();
    return false;
  }
  linkPath_ = link.string();
  stopping_.store(false, std::memory_order_release);
  thread_ = std::thread([this] { Run(); });
  return true;
}

void BreakerBox::Stop() {
  stopping_.store(true, std::memory_order_release);
  if (thread_.joinable()) thread_.join();
  if (!linkPath_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(linkPath_, ignored);
    linkPath_.clear();
  }
}

void BreakerBox::Run() {
  BreakerBoxProtocol protocol(options_.fault);
  std::array<char, 256> buffer;
  while (!stopping_.load(std::memory_order_acquire)) {
    const int64_t count = terminal_.Read(buffer.data(), buffer.size(), kReadWaitMs);
    if (count < 0) return;
    if (count == 0) continue;
    const BreakerBoxProtocol::Output output = protocol.Feed(std::string_view(buffer.data(), static_cast<size_t>(count)));
    // Switch first, then answer: a reader that has the "OK" finds the cable already switched.
    if (output.hdmi) model_.SetHdmi(*output.hdmi);
    if (!output.bytes.empty()) terminal_.WriteAll(output.bytes.data(), output.bytes.size());
  }
}

}  // namespace Sim
