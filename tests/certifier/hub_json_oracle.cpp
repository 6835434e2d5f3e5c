/*
 * Reads one home-framework message in two ways so the tests can compare them. OracleReading parses
 * the text with JsonCpp and picks out the message type, a location and a pid by hand. StoreReading
 * appends the same text to a fresh HubMessageStore and takes whatever location and pid it offers.
 * Both fill a Reading, whose fields stay Malformed and empty unless something is found. PrintTo
 * lets gtest show either reading when they differ.
 */
#include "tests/certifier/hub_json_oracle.h"

#include <json/reader.h>

#include <exception>
#include <memory>

namespace CertifierTest {
namespace {

using TrcValidator::HubMessageStore;

// Returns null for any non-object value, so callers can look up members without checking the shape
// first. The explicit end pointer gives the name's length.
const Json::Value* OracleMember(const Json::Value& value, const char* name) {
  if (!value.isObject()) return nullptr;
  return value.find(name, name + std::char_traits<char>::length(name));
}

std::string OracleString(const Json::Value& value, const char* name) {
  const Json::Value* member = OracleMember(value, name);
  // A missing or non-string member reads as empty, so a numeric or array messageType counts as
  // Other, not Response.
  return member != nullptr && member->isString() ? member->asString() : std::string();
}

}  // namespace

Reading OracleReading(const std::string& text) {
  Json::CharReaderBuilder builder;
  // Caps nesting depth at 100. Input nested deeper makes the reader fail or throw, and the catch
  // below turns that into a Malformed reading.
  builder["stackLimit"] = 100;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value message;
  std::string errors;
  Reading reading;
  try {
    // On a parse failure the reading keeps its defaults: Malformed, no location, no pid.
    if (!reader->parse(text.data(), text.data() + text.size(), &message, &errors)) return reading;
  } catch (const std::exception&) {
    return reading;
  }
  // Any text that parsed, even a bare number or an array, is Response only when messageType is
  // exactly "RESPONSE", and Other otherwise.
  reading.parsed = OracleString(message, "messageType") == "RESPONSE" ? HubMessageStore::Parsed::Response
                                                                      : HubMessageStore::Parsed::Other;
  const Json::Value* payload = OracleMember(message, "payload");
  // Without an object payload, the parsed kind is kept but no location or pid is read.
  if (payload == nullptr || !payload->isObject()) return reading;
  const std::string type = OracleString(message, "payloadType");
  const Json::Value* location = OracleMember(*payload, "location");
  const Json::Value* pid = OracleMember(*payload, "pid");
  if (type == "LIFE_CYCLE_LOCATION_UPDATE" && location != nullptr && location->isString()) {
    reading.location = location->asString();
  }
  // isInt admits only values that fit an int, and zero or negative pids are rejected. For example,
  // "-1" and "2147483648" both leave pid empty.
  if (type == "PLAIN_PID" && pid != nullptr && pid->isInt() && pid->asInt() > 0) {
    reading.pid = static_cast<uint64_t>(pid->asInt());
  }
  return reading;
}

Reading StoreReading(const std::string& text) {
  HubMessageStore store;
  Reading reading;
  // The store's verdict on the text becomes `parsed`; location and pid are set only when the
  // store's Take calls yield them.
  reading.parsed = store.Append(text);
  std::string location;
  if (store.TakeLocation(location)) reading.location = location;
  uint64_t pid = 0;
  if (store.TakePid(pid)) reading.pid = pid;
  return reading;
}

void PrintTo(const Reading& reading, std::ostream* out) {
  *out << "{parsed " << static_cast<int>(reading.parsed) << ", location ";
  if (reading.location) {
    *out << '"' << *reading.location << '"';
  } else {
    *out << "none";
  }
  *out << ", pid ";
  if (reading.pid) {
    *out << *reading.pid;
  } else {
    *out << "none";
  }
  *out << "}";
}

}  // namespace CertifierTest
