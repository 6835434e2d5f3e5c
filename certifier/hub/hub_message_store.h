#pragma once

// The home framework's messages as Certifier keeps them until a lookup takes them or the store is
// cleared. A lookup takes the newest match: a framework that also pushes its changes leaves older
// location messages behind, and only the newest is still true.
//
// Bounded: only messages a lookup can take are kept (a location or a pid message of the right
// shape), at most kMaxMessages of them and kMaxBytes of their text, newest first, so a framework
// that floods us costs no memory beyond the bounds. Everything else (acknowledgements, events no
// lookup asks for) is dropped as it comes, uncounted: that is the ordinary traffic. A takeable
// message the bounds push out is counted, since a lookup could have wanted it. Messages come from
// another process, so any shape is accepted and a message of the wrong shape simply never matches.
//
// Thread-safe: appended on the IPC library's threads, looked up and cleared on the requesting ones.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace TrcValidator {

class HubMessageStore {
 public:
  enum class Parsed { Response, Other, Malformed };
  static constexpr size_t kMaxMessages = 64;
  static constexpr size_t kMaxBytes = 256 * 1024;

  // Parses `text` and keeps it when a lookup can take it; says whether it is a response
  // ("messageType" "RESPONSE"). See hub_message_reader.h for what parses.
  Parsed Append(const std::string& text);

  // Takes the newest "LIFE_CYCLE_LOCATION_UPDATE" whose payload has a string "location"; the older
  // messages of that type go with it. Likewise TakePid.
  bool TakeLocation(std::string& location);
  // Takes the newest "PLAIN_PID" whose payload has a "pid" that names a process (1..INT32_MAX, see
  // Platform::IsProcessId); a message with any other pid never matches.
  bool TakePid(uint64_t& pid);

  void Clear();
  size_t Size() const;
  size_t Bytes() const;  // the text size of the messages kept
  // The takeable messages the bounds pushed out (newer ones took their place, or one was larger
  // than the whole store) since the last call.
  uint64_t TakePushedOutCount();

 private:
  enum class Kind { Location, Pid };
  struct Entry {
    Kind kind = Kind::Location;
    std::string location;
    uint64_t pid = 0;
    size_t bytes = 0;
  };
  // Takes the newest entry of `kind` and drops the older ones of that kind.
  bool TakeNewest(Kind kind, Entry& taken);

  mutable std::mutex mutex_;
  std::list<Entry> messages_;  // oldest first
  size_t bytes_ = 0;
  uint64_t pushedOut_ = 0;
};

}  // namespace TrcValidator
