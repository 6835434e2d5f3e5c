#pragma once

// Waiting for something another thread or process brings about, with a bound.
//
//   ASSERT_TRUE(WaitUntil([&] { return client.Counters().pushed == 3; }));

#include <chrono>
#include <functional>

namespace TestSupport {

// Asks `condition` every `poll` until it holds or `limit` has passed (then once more); whether it
// held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10),
               std::chrono::milliseconds poll = std::chrono::milliseconds(10));

}  // namespace TestSupport
