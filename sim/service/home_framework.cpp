/*
 * Tracks the framework's location and front application as a small state machine. Starting an
 * application puts it in front, behind the health-and-safety screen or straight on "APP". Ending
 * the front one goes home. Location requests and prompt answers move between locations.
 */
#include "sim/service/home_framework.h"

namespace Sim {

uint64_t HomeFramework::TopRenderPid() const {
  // Under the health-and-safety screen and the close prompt the application still renders; any
  // other location renders over it.
  const bool appLocation = location_ == kApp || location_ == kHealthAndSafety || location_ == kAppClose;
  return appLocation ? frontPid_ : 0;
}

uint64_t HomeFramework::FocusPid() const { return location_ == kApp ? frontPid_ : 0; }

void HomeFramework::ApplicationStarted(uint64_t pid, bool firstOfProcess) {
  frontPid_ = pid;
  location_ = (firstOfProcess && !skipHealthAndSafety_) ? kHealthAndSafety : kApp;
}

void HomeFramework::ApplicationEnded(uint64_t pid) {
  if (pid == 0 || pid != frontPid_) return;
  frontPid_ = 0;
  location_ = kHome;
}

HomeFramework::Outcome HomeFramework::RequestLocation(std::string_view location) {
  if (location.empty()) return {false, "empty location", 0};
  if (location == kApp || location == kAppClose) {
    if (frontPid_ == 0) return {false, "no application to show", 0};
    // The health-and-safety screen stays until it is acknowledged.
    if (location_ == kHealthAndSafety) return {true, {}, 0};
    location_ = location;
    return {};
  }
  // Any other name is taken as it stands, even with no front application.
  location_ = location;
  return {};
}

HomeFramework::Outcome HomeFramework::PromptResponse(int64_t response) {
  if (location_ == kHealthAndSafety) {
    location_ = kApp;
    return {};
  }
  if (location_ == kAppClose) {
    // The application keeps the focus while it closes; any answer but 1 cancels.
    location_ = kApp;
    if (response == 1) return {true, {}, frontPid_};
    return {};
  }
  return {false, "no prompt is shown", 0};
}

}  // namespace Sim
