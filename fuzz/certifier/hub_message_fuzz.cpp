// Arbitrary text from the home framework through the message store and both lookups.

#include <cstddef>
#include <cstdint>
#include <string>

#include "certifier/hub/hub_message_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrcValidator::HubMessageStore store;
  // Several messages per input, split at NUL bytes, so lookups walk mixed lists.
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\0', start);
    store.Append(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string location;
  uint64_t pid = 0;
  while (store.TakeLocation(location)) {
  }
  while (store.TakePid(pid)) {
  }
  store.Clear();
  return 0;
}
