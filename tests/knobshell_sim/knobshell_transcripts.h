#pragma once

// What the knobshell program prints against the simulated runtime, as its suites expect it on
// every system (the Windows suite of tests/windows runs the same sessions under Wine).

#include <string>

namespace KnobshellSim {

inline const std::string kLinkClosed = "ServerCommands::CmdClient: IPC link closed\n";
inline const std::string kRetry = "ERROR: Unable to start debug session, retrying...\n";
inline const std::string kUnreachable = "Unable to connect to service: NotFound: Server endpoint not found\n";
inline const std::string kNoServerCommands = "Failed to connect to service for server commands\n";
inline const std::string kNotAllowed = "   Error: Server commands not allowed!\n";
inline const std::string kTopLevelHelp =
    "\texit\n\thelp\n\tlayer\n\tlayerhud\n\tperfhud\n\tservice\n\tstereohud\n\ttelemetry\n";
constexpr int kExitFailure = 255;  // -1 as the system reports it

// Sessions whose whole transcript is known ahead: a command file run with -d (server lines
// refused), and one without (server lines set and read the frame synthesis mode).
struct Session {
  const char* name;
  bool serverCommandsDisabled;
  const char* commands;
  std::string transcript;
};

inline const Session kDisabledHelpSession{"DisabledHelp", true, "help\nserver:fsx.Mode Sim45\nserver:\nexit\n",
                                          "=> " + kTopLevelHelp + "\n=> " + kNotAllowed + "=> " + kNotAllowed +
                                              "=> " + kLinkClosed};
inline const Session kServerLinesSession{"ServerLines", false, "server:fsx.Mode Sim45\nserver:fsx.Mode\nexit\n",
                                         "=> Sim45\n=> Sim45\n=> " + kLinkClosed};

// A capture from a command file run with -d: half a second into `file`. The transcript is the
// prompts of the first three lines, the statistics (an object of tab-indented members, whose
// figures vary) and the leaving.
inline std::string CaptureCommands(const std::string& file) {
  return "telemetry begin-capturing " + file + "\nwait 0.5\ntelemetry end-capturing\nexit\n";
}
inline const std::string kCaptureStart = "=> => => {\n\t\"";
inline const std::string kCaptureEnd = "}\n=> " + kLinkClosed;

}  // namespace KnobshellSim
