// Arbitrary text from the home framework read by Certifier's store and by JsonCpp, which read the
// messages before: the two must make the same of every text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/certifier/hub_json_oracle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (CertifierTest::StoreReading(text) != CertifierTest::OracleReading(text)) {
    std::fprintf(stderr, "the store reads this message otherwise than JsonCpp did\n");
    std::abort();
  }
  return 0;
}
