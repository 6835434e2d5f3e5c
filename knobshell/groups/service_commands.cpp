/*
 * Registers the service group, whose commands write runtime service properties: an integer,
 * file-name strings, booleans and a float override. Some handlers copy an accepted value into the
 * shell's service cache, some only report the setter's result, and the two queries answer from the
 * cache or from the runtime. A setter counts as successful only when the runtime returned exactly
 * 1.
 */
#include <utility>

#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/detail/command_support.h"
#include "knobshell/groups/shell_state.h"

namespace Knobshell {

using Detail::Arguments;
using Detail::CacheOnSuccess;
using Detail::SetterResult;

namespace {

// A boolean property; `field` (may be null) caches the value when the runtime took it.
Detail::CommandEntry BoolCommand(ShellState* state, const char* name, const char* usage,
                                 const char* property, bool ServiceState::*field) {
  // The syntax is built once per entry, outside the handler, and copied into the entry.
  const ParameterSyntax parameter = BooleanParameter("enabled");
  return {name, usage, 1, [state, property, field](const Arguments& arguments, std::string&) {
            const bool value = ConvertBool(arguments[0]);
            const char returned = state->Runtime().SetBool(property, Detail::ToRuntimeBool(value));
            // A null member pointer means nothing is cached and only the setter's result is
            // reported, as for enable-playback.
            return field == nullptr ? SetterResult(returned)
                                    : CacheOnSuccess(returned, state->service.*field, value);
          },
          Takes({parameter})};
}

// A string property set to one word (words never hold spaces, so neither do paths).
Detail::CommandEntry StringCommand(ShellState* state, const char* name, const char* usage,
                                   const char* property, ParameterSyntax parameter) {
  return {name, usage, 1,
          [state, property](const Arguments& arguments, std::string&) {
            // The pointer from c_str stays valid for the whole call, since the argument vector
            // outlives it; the path is never cached or read back here.
            return SetterResult(state->Runtime().SetString(property, arguments[0].c_str()));
          },
          Takes({std::move(parameter)})};
}

Detail::CommandEntry PixelsPerDisplayPixelCommand(ShellState* state, const char* name,
                                                  const char* usage) {
  // Shared by both pixels-per-display-pixel names; a non-number fails with the conversion's
  // message before the runtime is touched.
  return {name, usage, 1, [state](const Arguments& arguments, std::string& output) {
            float value = 0.0f;
            if (!ConvertFloat(arguments[0], value, output)) {
              return CommandResult::Failed;
            }
            return CacheOnSuccess(
                state->Runtime().SetFloat(ServiceState::kPixelsPerDisplayPixelOverrideProperty, value),
                state->service.pixelsPerDisplayPixelOverride, value);
          },
          Takes({NumberParameter("pixels per display pixel")})};
}

}  // namespace

void RegisterServiceCommands(CommandRegistry& registry, ShellState& shell) {
  ShellState* state = &shell;
  Detail::AddGroup(
      registry, "service",
      {
          {"set-debug-hmd", "set-debug-hmd <hmdType>", 1,
           [state](const Arguments& arguments, std::string& output) {
             int32_t type = 0;
             // A word that is no integer leaves the runtime untouched, with the conversion's
             // message as output.
             if (!ConvertInt(arguments[0], type, output)) {
               return CommandResult::Failed;
             }
             // The type is not cached here; Refresh reads debugHmdType back from the runtime
             // instead.
             return SetterResult(state->Runtime().SetInt(ServiceState::kDebugHmdTypeProperty, type));
           },
           Takes({IntegerParameter("hmdType")})},
          StringCommand(state, "set-recording-file", "set-recording-file <path>",
                        ServiceState::kRecordingFileProperty, PathParameter("path")),
          BoolCommand(state, "enable-recording", "enable-recording <true|false>",
                      ServiceState::kRecordingEnabledProperty, &ServiceState::recordingEnabled),
          // Answers from what this shell last set, not from the service: the flag is not read back.
          {"is-recording", "is-recording", 0,
           [state](const Arguments&, std::string& output) {
             output = state->service.recordingEnabled ? "true" : "false";
             return CommandResult::Ok;
           }},
          StringCommand(state, "set-playback-file", "set-playback-file <path>",
                        ServiceState::kReplayInitProperty, PathParameter("path")),
          // Takes its word although the usage shows none.
          BoolCommand(state, "enable-playback", "enable-playback",
                      ServiceState::kReplayEnabledProperty, nullptr),
          {"is-playing-back", "is-playing-back", 0,
           [state](const Arguments&, std::string& output) {
             // Unlike is-recording this asks the runtime each time, and only a returned 1 counts
             // as playing.
             const bool playing =
                 IsExactlyOne(state->Runtime().GetBool(ServiceState::kReplayEnabledProperty, 0));
             // The answer uses the same true and false words the boolean commands take.
             output = playing ? "true" : "false";
             return CommandResult::Ok;
           }},
          PixelsPerDisplayPixelCommand(
              state, "set-pixels-per-display-pixel-override",
              "set-pixels-per-display-pixel-override <pixelsPerDisplayPixelOverride>"),
          // The runtime has no separate property for this: both names set the override.
          PixelsPerDisplayPixelCommand(state, "set-pixels-per-display-pixel",
                                       "set-pixels-per-display-pixel <pixelsPerDisplayPixel>"),
          BoolCommand(state, "enable-adaptive-compositor-kickoff",
                      "enable-adaptive-compositor-kickoff <true|false>",
                      ServiceState::kAdaptiveCompositorKickoffProperty,
                      &ServiceState::adaptiveCompositorKickoff),
          BoolCommand(state, "enable-adaptive-gpu-perf-scale",
                      "enable-adaptive-gpu-perf-scale <true|false>",
                      ServiceState::kAdaptiveGpuPerfScaleProperty,
                      &ServiceState::adaptiveGpuPerfScale),
      });
}

}  // namespace Knobshell
