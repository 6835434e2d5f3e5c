#pragma once

// The home framework's messages as Certifier keeps them: every message that parses as JSON, until a
// lookup takes it or the store is cleared. A lookup takes the newest match: a framework that also
// pushes its changes leaves older location messages behind, and only the newest is still true. Messages come from another process, so
// any shape is accepted and a message of the wrong shape simply never matches a lookup.
//
// Thread-safe: appended on the IPC library's threads, looked up and cleared on the requesting ones.

#include <json/value.h>

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace TrcValidator {

class HubMessageStore {
 public:
  enum class Parsed { Response, Other, Malformed };

  // Parses and keeps `text`; says whether it is a response ("messageType" "RESPONSE").
  Parsed Append(const std::string& text);

  // Takes the newest "LIFE_CYCLE_LOCATION_UPDATE" whose payload has a string "location"; the older
  // messages of that type go with it. Likewise TakePid.
  bool TakeLocation(std::string& location);
  // Takes the newest "PLAIN_PID" whose payload has a "pid" that names a process (1..INT32_MAX, see
  // Platform::IsProcessId); a message with any other pid never matches.
  bool TakePid(uint64_t& pid);

  void Clear();
  size_t Size() const;

 private:
  template <typename Take>
  bool TakeNewest(const char* payloadType, Take take);

  mutable std::mutex mutex_;
  std::list<Json::Value> messages_;
};

}  // namespace TrcValidator
