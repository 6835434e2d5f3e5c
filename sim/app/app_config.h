#pragma once

// The sample application's configuration. Certifier starts it with no arguments and its own
// environment, so everything comes from environment variables:
//
//   VLM_SAMPLE_APP_FAULTS    comma-separated misbehaviours (the fault table); unset or empty: none
//   VLM_SAMPLE_APP_VERBOSE   1: progress lines on standard output; 0, empty or unset: errors only
//   VLM_SAMPLE_APP_COPY_DIR  the folder in which local-runtime-copy makes its copy; unset or empty:
//                            the program's own folder
//   VLM_SAMPLE_APP_SECOND_SESSION_OF
//                            set by the program on the second process that second-session-process
//                            starts: the first process's id, which the second one outlives never
//   LIBVLM_DLL_DIR           the runtime library's folder, read by the runtime loader
//
// Bad values are refused at start with a message and kExitUsage; nothing runs half-configured.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "sim/app/fault_set.h"

namespace SampleApp {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitRuntimeFailure = 1;  // a runtime call the program needs failed
inline constexpr int kExitUsage = 2;           // bad arguments or environment

inline constexpr const char* kProgramName = "vlm-sample-app";
inline constexpr const char* kFaultsVariable = "VLM_SAMPLE_APP_FAULTS";
inline constexpr const char* kVerboseVariable = "VLM_SAMPLE_APP_VERBOSE";
inline constexpr const char* kCopyFolderVariable = "VLM_SAMPLE_APP_COPY_DIR";
inline constexpr const char* kSecondSessionVariable = "VLM_SAMPLE_APP_SECOND_SESSION_OF";
// On Windows the class of the program's window, through which the graceful close reaches it.
inline constexpr const char* kWindowClass = "VlmSampleApp";
// Set (to anything) for the child that leave-child starts: it only lingers.
inline constexpr const char* kLingerVariable = "VLM_SAMPLE_APP_LINGER";

struct AppConfig {
  FaultSet faults;
  bool verbose = false;
  std::string copyFolder;       // empty: beside the program
  int64_t secondSessionOf = 0;  // nonzero: this is the second process of that process id
  bool linger = false;          // the child leave-child started: it does nothing but stay
};

// Reads a variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Fills `config` from the environment; false with `error` (naming the variable) when a value is
// refused, `config` then unchanged.
bool LoadAppConfig(const EnvironmentLookup& lookup, AppConfig& config, std::string& error);

enum class CommandLineAction { Run, PrintHelp, Refuse };

// The arguments after the program name: none runs, "--help" or "-h" prints the usage, anything
// else is refused with `error`.
CommandLineAction ReadCommandLine(std::span<const char* const> arguments, std::string& error);

// The --help text: what the program does, its variables and every fault of the table.
std::string UsageText();

}  // namespace SampleApp
