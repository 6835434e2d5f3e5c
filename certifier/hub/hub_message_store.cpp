/*
 * HubMessageStore keeps a bounded, mutex-guarded queue of the hub messages a lookup can use:
 * location updates and positive pids. Append parses and classifies each message, queues only those
 * two kinds, and trims the oldest entries until both the message-count and byte limits hold. It
 * counts every dropped or oversized message in pushedOut_. TakeLocation and TakePid remove and
 * return the newest entry of their kind, discarding older entries of that kind.
 */
#include "certifier/hub/hub_message_store.h"

#include <iterator>
#include <utility>

#include "certifier/hub/hub_message_reader.h"

namespace TrcValidator {

HubMessageStore::Parsed HubMessageStore::Append(const std::string& text) {
  HubMessage message;
  // A malformed message returns before anything is stored.
  if (!ReadHubMessage(text, message)) return Parsed::Malformed;
  const Parsed parsed = message.messageType == "RESPONSE" ? Parsed::Response : Parsed::Other;
  Entry entry;
  // The caller gets Response or Other even when nothing is queued.
  if (!message.payloadIsObject) return parsed;
  if (message.payloadType == "LIFE_CYCLE_LOCATION_UPDATE" && message.location) {
    entry.kind = Kind::Location;
    entry.location = std::move(*message.location);
  } else if (message.payloadType == "PLAIN_PID" && message.pid && *message.pid > 0) {
    entry.kind = Kind::Pid;
    entry.pid = static_cast<uint64_t>(*message.pid);
  } else {
    return parsed;  // no lookup can take it
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A message larger than the whole byte budget is never queued, but it counts as pushed out.
  if (text.size() > kMaxBytes) {
    ++pushedOut_;
    return parsed;
  }
  entry.bytes = text.size();
  messages_.push_back(std::move(entry));
  bytes_ += text.size();
  // bytes_ sums the original text sizes. Entries are dropped oldest first until both limits hold
  // again.
  while (messages_.size() > kMaxMessages || bytes_ > kMaxBytes) {
    bytes_ -= messages_.front().bytes;
    messages_.pop_front();
    ++pushedOut_;
  }
  return parsed;
}

bool HubMessageStore::TakeNewest(Kind kind, Entry& taken) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (it->kind != kind) continue;
    // Older messages of the same kind are superseded: no later lookup may take them.
    const auto newest = std::next(it).base();
    for (auto older = messages_.begin(); older != newest;) {
      if (older->kind == kind) {
        bytes_ -= older->bytes;
        older = messages_.erase(older);
      } else {
        ++older;
      }
    }
    bytes_ -= newest->bytes;
    taken = std::move(*newest);
    messages_.erase(newest);
    return true;
  }
  return false;
}

bool HubMessageStore::TakeLocation(std::string& location) {
  Entry taken;
  if (!TakeNewest(Kind::Location, taken)) return false;
  location = std::move(taken.location);
  return true;
}

bool HubMessageStore::TakePid(uint64_t& pid) {
  Entry taken;
  if (!TakeNewest(Kind::Pid, taken)) return false;
  pid = taken.pid;
  return true;
}

// Clear leaves pushedOut_ untouched.
void HubMessageStore::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.clear();
  bytes_ = 0;
}

size_t HubMessageStore::Bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

uint64_t HubMessageStore::TakePushedOutCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns the count since the previous call and resets it to 0.
  return std::exchange(pushedOut_, 0);
}

size_t HubMessageStore::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

}  // namespace TrcValidator
