/*
 * Turns the service's command-line arguments into ServiceOptions and builds the usage text from
 * the same table. In Options(), each entry gives an option's name, whether it takes a value, its
 * help line, and a handler that writes into ServiceOptions and reports whether the value was good.
 * ParseServiceOptions looks each argument up in that table and ServiceUsage lists the same
 * entries, so a new entry serves both. Numbers go through ParseNumber, and millisecond options
 * become seconds through ParseSeconds. IpcOptionsFor later decides which endpoints receive the
 * test handshake settings.
 */
#include "sim/service/service_options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <sstream>

namespace Sim {
namespace {

// Accepts decimal, or hex after a 0x or 0X prefix, and rejects an empty string, trailing text,
// out-of-range values and a leading '+'. For example, "0x1F" gives 31. A bare "0x" keeps base 10,
// parses only the "0" and fails. Unsigned types reject a '-'.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty()) return false;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Takes whole milliseconds only: "250" gives 0.25, while "1.5" fails.
bool ParseSeconds(std::string_view text, double& value) {
  uint64_t ms = 0;
  if (!ParseNumber(text, ms)) return false;
  value = static_cast<double>(ms) / 1000.0;
  return true;
}

// Empty pieces are dropped, so "a,,b," gives {a, b}. An empty input gives an empty list, which
// IpcOptionsFor treats as every endpoint.
std::vector<std::string> SplitList(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// "3" gives port 3 and keeps the default fault; "3:crlf" gives CarriageReturn. The port must be 1
// to 10, and an unknown fault name fails. The std::less<> comparator lets find take a string_view
// directly.
bool ParseBreakerBox(const std::string& text, BreakerBoxOptions& box) {
  static const std::map<std::string, BreakerFault, std::less<>> kFaults = {
      {"ok", BreakerFault::None},           {"other-firmware", BreakerFault::OtherFirmware},
      {"silent", BreakerFault::Silent},     {"single-line", BreakerFault::SingleLine},
      {"crlf", BreakerFault::CarriageReturn}, {"long-line", BreakerFault::LongLine},
      {"switch-silent", BreakerFault::SwitchSilent}, {"switch-ignored", BreakerFault::SwitchIgnored},
      {"plug-in-silent", BreakerFault::PlugInSilent}, {"plug-in-ignored", BreakerFault::PlugInIgnored}};
  const size_t colon = text.find(':');
  if (!ParseNumber(std::string_view(text).substr(0, colon), box.port) || box.port < 1 || box.port > 10) return false;
  if (colon == std::string::npos) return true;
  auto it = kFaults.find(std::string_view(text).substr(colon + 1));
  if (it == kFaults.end()) return false;
  box.fault = it->second;
  return true;
}

using Handler = std::function<bool(ServiceOptions&, const std::string&)>;

struct Option {
  const char* name;
  bool takesValue;
  const char* help;
  Handler apply;
};

// Built once on first use. Its order is the order of the usage text, and the option names in
// ParseServiceOptions' lookup come from here.
const std::vector<Option>& Options() {
  static const std::vector<Option> kOptions = {
      {"event-port", true, "TCP port of the event stream on 127.0.0.1 (31482)",
       [](ServiceOptions& o, const std::string& v) { return ParseNumber(v, o.eventPort) && o.eventPort != 0; }},
      {"ready-file", true, "file to write the service's pid to once every endpoint listens",
       [](ServiceOptions& o, const std::string& v) { o.readyFile = v; return !v.empty(); }},
      {"max-lifetime-ms", true, "end on its own after this many milliseconds",
       [](ServiceOptions& o, const std::string& v) { return ParseSeconds(v, o.maxLifetime); }},
      {"skip-hsw", false, "show a new application at once, without the health-and-safety screen",
       [](ServiceOptions& o, const std::string&) { return o.skipHealthAndSafety = true; }},
      {"push-location-updates", false, "also send a location update to the framework's clients at every change",
       [](ServiceOptions& o, const std::string&) { return o.pushLocationUpdates = true; }},
      {"no-compositor-events", false, "publish none of the compositor's per-vsync events",
       [](ServiceOptions& o, const std::string&) { o.compositorEvents = false; return true; }},
      {"display-ready-delay-ms", true, "time from plugging the cable in until the display is ready (300)",
       [](ServiceOptions& o, const std::string& v) { return ParseSeconds(v, o.displayReadyDelay); }},
      {"headset-luid", true, "HIGH:LOW, the headset adapter's LUID (else: the last display adapter's)",
       [](ServiceOptions& o, const std::string& v) {
         // Both halves are required: HIGH is a signed 32-bit value and LOW an unsigned one. For
         // example, "0:0x1A2B" gives (0, 6699), stored high first.
         const size_t colon = v.find(':');
         int32_t high = 0;
         uint32_t low = 0;
         if (colon == std::string::npos || !ParseNumber(std::string_view(v).substr(0, colon), high) ||
             !ParseNumber(std::string_view(v).substr(colon + 1), low)) {
           return false;
         }
         o.headsetLuid = std::make_pair(high, low);
         return true;
       }},
      {"subscriber-queue", true, "records held for each event-stream subscriber (4096)",
       [](ServiceOptions& o, const std::string& v) { return ParseNumber(v, o.subscriberQueue) && o.subscriberQueue >= 2; }},
      {"drop-events", true, "AFTER[:COUNT], each subscriber loses COUNT (1) records after AFTER records",
       [](ServiceOptions& o, const std::string& v) {
         // The count is reset to 1 first, so "100" gives after 100 and count 1, while "100:5"
         // gives count 5. A count of 0 fails.
         const size_t colon = v.find(':');
         o.dropEventsCount = 1;
         if (!ParseNumber(std::string_view(v).substr(0, colon), o.dropEventsAfter)) return false;
         return colon == std::string::npos ||
                (ParseNumber(std::string_view(v).substr(colon + 1), o.dropEventsCount) && o.dropEventsCount > 0);
       }},
      {"subscriber-join-delay-ms", true, "take each new event-stream subscriber on only this long after it connects",
       [](ServiceOptions& o, const std::string& v) { return ParseNumber(v, o.subscriberJoinDelayMs); }},
      {"ring-offer", true, "client|always|never, when the server creates the rings",
       [](ServiceOptions& o, const std::string& v) {
         using Offer = IPC::ServerOptions::RingOffer;
         // Names must match exactly; anything else fails the parse.
         if (v == "client") o.testIpc.ringOffer = Offer::WhenClientDoesNot;
         else if (v == "always") o.testIpc.ringOffer = Offer::Always;
         else if (v == "never") o.testIpc.ringOffer = Offer::Never;
         else return false;
         return true;
       }},
      {"handshake-status", true, "the status the handshake answers instead of accepted",
       [](ServiceOptions& o, const std::string& v) { return ParseNumber(v, o.testIpc.forcedStatus); }},
      {"handshake-reply", true, "normal|empty|too-long|never",
       [](ServiceOptions& o, const std::string& v) {
         using Reply = IPC::ServerOptions::Reply;
         if (v == "normal") o.testIpc.reply = Reply::Normal;
         else if (v == "empty") o.testIpc.reply = Reply::Empty;
         else if (v == "too-long") o.testIpc.reply = Reply::TooLong;
         else if (v == "never") o.testIpc.reply = Reply::Never;
         else return false;
         return true;
       }},
      {"announced-channels", true, "the channel count the handshake announces (3)",
       [](ServiceOptions& o, const std::string& v) { return ParseNumber(v, o.testIpc.announcedChannels); }},
      {"ipc-test-endpoints", true, "comma-separated endpoints the four settings above apply to (all)",
       [](ServiceOptions& o, const std::string& v) { o.testIpcEndpoints = SplitList(v, ','); return true; }},
      {"breaker-box", true, "PORT[:FAULT], a breaker box on COMn; FAULT: ok, other-firmware, silent, "
                            "single-line, crlf, long-line, switch-silent, switch-ignored, plug-in-silent, "
                            "plug-in-ignored (repeatable)",
       [](ServiceOptions& o, const std::string& v) {
         BreakerBoxOptions box;
         if (!ParseBreakerBox(v, box)) return false;
         o.breakerBoxes.push_back(box);
         return true;
       }},
      {"refuse-property", true, "NAME, setting this property fails, as a runtime that refuses it would (repeatable)",
       [](ServiceOptions& o, const std::string& v) {
         // The name is appended before the emptiness check, but an empty name still fails the
         // whole parse.
         o.refusedProperties.push_back(v);
         return !v.empty();
       }},
      {"hostile-pid", true, "PID, the framework names PID (may be negative) as the top application and session "
                            "records carry it widened, as a hostile runtime would",
       [](ServiceOptions& o, const std::string& v) {
         // Accepts any 32-bit signed value, including negative decimals such as "-5".
         int32_t pid = 0;
         if (!ParseNumber(v, pid)) return false;
         o.hostilePid = pid;
         return true;
       }},
      {"silent-session-end", false, "publish no SessionDestroyed record when a session ends",
       [](ServiceOptions& o, const std::string&) { return o.silentSessionEnd = true; }},
      {"framework-flood", true, "COUNT:BYTES, the framework sends COUNT unrelated messages of BYTES bytes "
                                "ahead of every response",
       [](ServiceOptions& o, const std::string& v) {
         // Both parts are required, as in "3:1024"; a value with no colon fails.
         const size_t colon = v.find(':');
         return colon != std::string::npos && ParseNumber(std::string_view(v).substr(0, colon), o.floodCount) &&
                ParseNumber(std::string_view(v).substr(colon + 1), o.floodBytes);
       }},
      {"hung-framework", false, "the framework takes every request and never answers it, as a hung framework would",
       [](ServiceOptions& o, const std::string&) { return o.hungFramework = true; }},
      {"com-dir", true, "folder for the breaker boxes' COMn links (else VLM_COM_DIR)",
       [](ServiceOptions& o, const std::string& v) { o.comDir = v; return !v.empty(); }},
      {"help", false, "show this text", [](ServiceOptions& o, const std::string&) { return o.help = true; }},
  };
  return kOptions;
}

}  // namespace

// An empty endpoint list gives testIpc to every endpoint. Otherwise, only listed endpoints get it
// and the rest get default-constructed settings.
IPC::ServerOptions ServiceOptions::IpcOptionsFor(const std::string& endpoint) const {
  if (testIpcEndpoints.empty() ||
      std::find(testIpcEndpoints.begin(), testIpcEndpoints.end(), endpoint) != testIpcEndpoints.end()) {
    return testIpc;
  }
  return IPC::ServerOptions{};
}

// Stops at the first bad argument; options set by earlier arguments stay set. The value is
// everything after the first '=', so "--a=b=c" gives "b=c". "--name=" counts as having an empty
// value. Repeatable options append, and the others overwrite.
bool ParseServiceOptions(const std::vector<std::string>& arguments, ServiceOptions& options, std::string& error) {
  for (const std::string& argument : arguments) {
    if (argument.rfind("--", 0) != 0) {
      error = "unexpected argument: " + argument;
      return false;
    }
    const size_t equals = argument.find('=');
    // The name starts at index 2, so equals - 2 is its length.
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto& all = Options();
    auto it = std::find_if(all.begin(), all.end(), [&](const Option& o) { return name == o.name; });
    if (it == all.end()) {
      error = "unknown option: --" + name;
      return false;
    }
    // Whether an argument has a value must match the option: a valued option without '=' fails,
    // and so does a flag with one.
    if (it->takesValue != (equals != std::string::npos)) {
      error = it->takesValue ? "--" + name + " needs a value (--" + name + "=...)" : "--" + name + " takes no value";
      return false;
    }
    const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
    if (!it->apply(options, value)) {
      error = "bad value for --" + name + ": " + value;
      return false;
    }
  }
  return true;
}

std::string ServiceUsage() {
  std::string text = "Usage: vlm-service [options]\nThe simulated Velmor runtime service.\n\nOptions:\n";
  for (const Option& option : Options()) {
    std::string left = std::string("  --") + option.name + (option.takesValue ? "=VALUE" : "");
    // Left columns shorter than 32 characters are padded to 32; longer ones run on, followed by a
    // single space and the help text.
    if (left.size() < 32) left.resize(32, ' ');
    text += left + " " + option.help + "\n";
  }
  return text;
}

}  // namespace Sim
