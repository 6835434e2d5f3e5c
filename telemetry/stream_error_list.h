#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VLM::Telemetry {

// Codes of the stream's error entries.
inline constexpr int32_t kErrorEventsLost = -92003;        // "Lost <n> events"
inline constexpr int32_t kErrorEventsOutOfOrder = -92004;  // "<n> events out-of-order"
inline constexpr int32_t kErrorConnection = -92005;        // connection and packet errors

// The texts recorded with kErrorConnection.
inline constexpr const char* kTextAlreadyActive = "Client connection already active";
inline constexpr const char* kTextCannotCreateSocket = "Unable to create socket";
inline constexpr const char* kTextCannotConnect = "Unable to connect to server";
inline constexpr const char* kTextReceiveBufferTooSmall = "Unable to increase receive buffer size.";
inline constexpr const char* kTextTerminatedAbnormally = "Connection terminated abnormally";
inline constexpr const char* kTextMalformedPacket = "Malformed packet";

struct StreamError {
  int32_t code = 0;
  bool delivered = false;  // set by the dispatch that followed the error
  std::string text;
};

// The stream's bounded error list, safe to use from any thread. When an append brings the list to
// kBound entries, every entry but the newest is dropped, so it never holds more than kBound.
class StreamErrorList {
 public:
  static constexpr size_t kBound = 64;

  StreamErrorList() { entries_.reserve(kBound); }

  void Append(int32_t code, std::string text);
  void MarkAllDelivered();
  // A copy of the entries, oldest first.
  std::vector<StreamError> Snapshot() const;

 private:
  mutable std::mutex lock_;
  std::vector<StreamError> entries_;
};

}  // namespace VLM::Telemetry
