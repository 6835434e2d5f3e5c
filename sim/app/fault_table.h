#pragma once

// The sample application's misbehaviours: one switch per check of Certifier's catalogue. This one
// table drives the parsing of VLM_SAMPLE_APP_FAULTS, the --help text and the behaviour flags.

#include <cstdint>
#include <span>
#include <string_view>

namespace SampleApp {

// In table order.
enum class Fault : uint8_t {
  OldSdk,
  LocalRuntimeCopy,
  NoFrames,
  LateFirstFrame,
  HeadLockedFirstFrame,
  CommitWhenNotVisible,
  NoCommits,
  IgnoreRecenter,
  IgnoreQuit,
  IgnoreSigterm,
  RareRenderDesc,
  OneEye,
  StaticRenderPose,
  ReadProperty,
  RuntimeErrors,
  CrashAfter,
  ExitAfter,
  SubmitWhileDisplayLost,
  QuitOnDisplayLost,
  NoFramesAfterDisplayLost,
  SecondSessionProcess,
  HostileStrings,
  LeaveChild,
  Count
};

inline constexpr std::size_t kFaultCount = static_cast<std::size_t>(Fault::Count);

// What follows "=" in a switch.
enum class FaultArgument : uint8_t {
  None,                  // a bare name
  Milliseconds,          // NAME=MS, a whole number from 0 to kMaxFaultMilliseconds
  OptionalMilliseconds,  // NAME=MS as above, or NAME alone for the entry's default
  PropertyName,          // NAME=PROPERTY, a runtime property name
};

inline constexpr int64_t kMaxFaultMilliseconds = 2147483647;
inline constexpr std::size_t kMaxPropertyNameLength = 255;

struct FaultInfo {
  Fault fault;
  const char* name;
  FaultArgument argument;
  const char* help;                 // one line; names the Certifier check the switch makes fail
  int64_t defaultMilliseconds = 0;  // OptionalMilliseconds given without a value
};

std::span<const FaultInfo> FaultTable();

// The entry of a switch name (exact, case-sensitive), or null.
const FaultInfo* FindFault(std::string_view name);

const FaultInfo& InfoOf(Fault fault);

}  // namespace SampleApp
