#pragma once

// What Certifier makes of a home-framework message, and what it made of it when JsonCpp read the
// messages: the suites and the fuzzer hold the one against the other.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "certifier/hub/hub_message_store.h"

namespace CertifierTest {

struct Reading {
  TrcValidator::HubMessageStore::Parsed parsed = TrcValidator::HubMessageStore::Parsed::Malformed;
  std::optional<std::string> location;  // what the lookups take from a store holding only it
  std::optional<uint64_t> pid;
  bool operator==(const Reading&) const = default;
};

// With JsonCpp's reader configured as Certifier configured it.
Reading OracleReading(const std::string& text);
// With Certifier's store.
Reading StoreReading(const std::string& text);

void PrintTo(const Reading& reading, std::ostream* out);

}  // namespace CertifierTest
