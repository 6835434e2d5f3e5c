#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/server/server_options.h"

namespace Sim {

// A simulated breaker box and how it misbehaves.
enum class BreakerFault {
  None,
  OtherFirmware,  // answers "FWVER?" with another version
  Silent,         // never answers
  SingleLine,     // sends the first line of a reply only
  CarriageReturn, // ends its lines with "\r\n"
  LongLine,       // its reply line is longer than a reader's 255 characters
  SwitchSilent,   // answers "FWVER?", but neither answers nor carries out "HDMI=0" and "HDMI=1"
  SwitchIgnored,  // answers "OK" to "HDMI=0" and "HDMI=1" but switches nothing
  PlugInSilent,   // as SwitchSilent, for "HDMI=1" only
  PlugInIgnored,  // as SwitchIgnored, for "HDMI=1" only (the last: the fuzzer counts on it)
};

struct BreakerBoxOptions {
  int port = 1;  // COM1 … COM10
  BreakerFault fault = BreakerFault::None;
};

// vlm-service's command line. Every option has the form --name or --name=value.
struct ServiceOptions {
  uint16_t eventPort = 31482;
  std::string readyFile;        // written with the service's pid once every endpoint listens
  double maxLifetime = 0;       // seconds; 0: run until SIGTERM/SIGINT
  bool skipHealthAndSafety = false;
  bool pushLocationUpdates = false;
  bool compositorEvents = true;
  double displayReadyDelay = 0.3;
  // The headset's adapter LUID; when absent it is read from the display adapters (the last one).
  std::optional<std::pair<int32_t, uint32_t>> headsetLuid;  // high, low
  size_t subscriberQueue = 4096;
  uint64_t dropEventsAfter = 0;
  uint64_t dropEventsCount = 0;
  uint64_t subscriberJoinDelayMs = 0;
  IPC::ServerOptions testIpc;                // handshake settings for the endpoints below
  std::vector<std::string> testIpcEndpoints;  // empty: the settings apply to every endpoint
  std::vector<BreakerBoxOptions> breakerBoxes;
  std::string comDir;  // where the boxes' COMn links go; empty: VLM_COM_DIR
  std::vector<std::string> refusedProperties;  // vlm_Set* of these names fails
  std::optional<int32_t> hostilePid;           // see ModelOptions::hostilePid
  bool silentSessionEnd = false;               // see ModelOptions::silentSessionEnd
  size_t floodCount = 0;                       // framework messages sent ahead of each response
  size_t floodBytes = 0;                       // the size of each
  bool hungFramework = false;                  // see HubBehaviour::hung
  bool help = false;

  // The handshake settings for one endpoint.
  IPC::ServerOptions IpcOptionsFor(const std::string& endpoint) const;
};

// Parses argv[1 …]; false with `error` set on an unknown option or a bad value.
bool ParseServiceOptions(const std::vector<std::string>& arguments, ServiceOptions& options, std::string& error);

// The usage text for --help.
std::string ServiceUsage();

}  // namespace Sim
