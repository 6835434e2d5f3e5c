#include "certifier/hub/hub_message_store.h"

#include <json/reader.h>

#include <exception>
#include <iterator>
#include <memory>
#include <utility>

namespace TrcValidator {
namespace {

// A member of an object, or null (also when the value is not an object). Looking up never adds.
const Json::Value* Member(const Json::Value& value, const char* name) {
  if (!value.isObject()) return nullptr;
  return value.find(name, name + std::char_traits<char>::length(name));
}

// A member as a string, only when the value is an object holding a string there.
std::string StringMember(const Json::Value& value, const char* name) {
  const Json::Value* member = Member(value, name);
  return member != nullptr && member->isString() ? member->asString() : std::string();
}

bool IsLocationPayload(const Json::Value& payload) {
  const Json::Value* value = Member(payload, "location");
  return value != nullptr && value->isString();
}

bool IsPidPayload(const Json::Value& payload) {
  const Json::Value* value = Member(payload, "pid");
  return value != nullptr && value->isInt() && value->asInt() > 0;
}

// Whether one of the lookups could ever take `message`.
bool Takeable(const Json::Value& message) {
  const std::string type = StringMember(message, "payloadType");
  const Json::Value* payload = Member(message, "payload");
  if (payload == nullptr || !payload->isObject()) return false;
  if (type == "LIFE_CYCLE_LOCATION_UPDATE") return IsLocationPayload(*payload);
  if (type == "PLAIN_PID") return IsPidPayload(*payload);
  return false;
}

}  // namespace

HubMessageStore::Parsed HubMessageStore::Append(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 100;  // deeply nested input from the peer must not exhaust the stack
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value message;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &message, &errors)) return Parsed::Malformed;
  } catch (const std::exception&) {
    return Parsed::Malformed;  // the reader throws on input nested deeper than its limit
  }
  const bool response = StringMember(message, "messageType") == "RESPONSE";
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Takeable(message)) return response ? Parsed::Response : Parsed::Other;
  if (text.size() > kMaxBytes) {
    ++pushedOut_;
    return response ? Parsed::Response : Parsed::Other;
  }
  messages_.push_back(Entry{std::move(message), text.size()});
  bytes_ += text.size();
  while (messages_.size() > kMaxMessages || bytes_ > kMaxBytes) {
    bytes_ -= messages_.front().bytes;
    messages_.pop_front();
    ++pushedOut_;
  }
  return response ? Parsed::Response : Parsed::Other;
}

template <typename Take>
bool HubMessageStore::TakeNewest(const char* payloadType, Take take) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    if (StringMember(it->message, "payloadType") != payloadType) continue;
    const Json::Value* payload = Member(it->message, "payload");
    if (payload == nullptr || !payload->isObject() || !take(*payload)) continue;
    // Older messages of the same kind are superseded: no later lookup may take them.
    const auto taken = std::next(it).base();
    for (auto older = messages_.begin(); older != taken;) {
      if (StringMember(older->message, "payloadType") == payloadType) {
        bytes_ -= older->bytes;
        older = messages_.erase(older);
      } else {
        ++older;
      }
    }
    bytes_ -= taken->bytes;
    messages_.erase(taken);
    return true;
  }
  return false;
}

bool HubMessageStore::TakeLocation(std::string& location) {
  return TakeNewest("LIFE_CYCLE_LOCATION_UPDATE", [&location](const Json::Value& payload) {
    if (!IsLocationPayload(payload)) return false;
    location = Member(payload, "location")->asString();
    return true;
  });
}

bool HubMessageStore::TakePid(uint64_t& pid) {
  return TakeNewest("PLAIN_PID", [&pid](const Json::Value& payload) {
    if (!IsPidPayload(payload)) return false;
    pid = static_cast<uint64_t>(Member(payload, "pid")->asInt());
    return true;
  });
}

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
  return std::exchange(pushedOut_, 0);
}

size_t HubMessageStore::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_.size();
}

}  // namespace TrcValidator
