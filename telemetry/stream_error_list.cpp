/*
 * Keeps the stream's error entries behind one mutex. Append adds undelivered entries,
 * MarkAllDelivered flags every entry held, and Snapshot copies the vector under the lock.
 */
#include "telemetry/stream_error_list.h"

#include <utility>

namespace VLM::Telemetry {

void StreamErrorList::Append(int32_t code, std::string text) {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.push_back(StreamError{code, false, std::move(text)});
  // The 64th entry collapses the list to that entry alone.
  if (entries_.size() >= kBound) {
    entries_.erase(entries_.begin(), entries_.end() - 1);
  }
}

void StreamErrorList::MarkAllDelivered() {
  std::lock_guard<std::mutex> hold(lock_);
  for (StreamError& entry : entries_) {
    entry.delivered = true;
  }
}

std::vector<StreamError> StreamErrorList::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  return entries_;
}

}  // namespace VLM::Telemetry
