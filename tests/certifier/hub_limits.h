#pragma once

// The Certifier's timing record with the home-framework link's limits shortened, for the suites
// whose framework is a test one or none at all: a request gives up after `responseMs` and a
// reconnection waits `reconnectMs`. The other limits are `timing`'s.

#include <chrono>

#include "certifier/validator/certifier_timing.h"

namespace CertifierTesting {

inline TrcValidator::CertifierTiming WithHubLimits(int responseMs, int reconnectMs,
                                                    TrcValidator::CertifierTiming timing = {}) {
  timing.hubResponseLimit = std::chrono::milliseconds(responseMs);
  timing.hubReconnectDelay = std::chrono::milliseconds(reconnectMs);
  return timing;
}

}  // namespace CertifierTesting
