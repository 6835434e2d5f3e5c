/*
 * Polls a condition with a bounded wait and sleeps between the checks.
 */
#include "tests/support/wait_until.h"

#include <thread>

namespace TestSupport {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(poll);
  }
  // A last check after the deadline, so even a zero limit asks once.
  return condition();
}

}  // namespace TestSupport
