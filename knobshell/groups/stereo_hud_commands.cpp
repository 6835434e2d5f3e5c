/*
 * Registers the stereohud group, whose commands write the stereo guide's mode, visibility, size,
 * position, orientation and color to runtime properties and copy each accepted value into the
 * shell's stereoGuide cache. The array commands need one number per element and send them as one
 * float array; orientation is typed in degrees, sent converted and cached in degrees.
 */
#include <array>
#include <utility>

#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/detail/command_support.h"
#include "knobshell/groups/shell_state.h"

namespace Knobshell {

using Detail::Arguments;
using Detail::CacheOnSuccess;
using Detail::ConvertFloats;

namespace {

// A float-array property taken as it is typed, cached as sent.
template <std::size_t N>
Detail::CommandEntry FloatArrayCommand(ShellState* state, const char* name, const char* usage,
                                       const char* property,
                                       std::array<float, N> StereoHudState::*field,
                                       CommandSyntax syntax) {
  // N is also the minimum argument count, so ConvertFloats can read arguments 0 to N-1 without a
  // bounds check; any further arguments are not read.
  return {name, usage, N, [state, property, field](const Arguments& arguments, std::string& output) {
            std::array<float, N> values{};
            // Conversion stops at the first non-number, so nothing is sent and the cache is
            // untouched when, say, set-position 1 x 3 is typed.
            if (!ConvertFloats(arguments, values, output)) {
              return CommandResult::Failed;
            }
            // The whole array is cached only after the runtime accepts it, so the cache never
            // holds a partly applied value.
            return CacheOnSuccess(state->Runtime().SetFloatArray(property, values.data(), N),
                                  state->stereoGuide.*field, values);
          },
          std::move(syntax)};
}

}  // namespace

void RegisterStereoHudCommands(CommandRegistry& registry, ShellState& shell) {
  ShellState* state = &shell;
  Detail::AddGroup(
      registry, "stereohud",
      {
          {"set-mode", "set-mode <mode-number>", 1,
           [state](const Arguments& arguments, std::string& output) {
             int32_t mode = 0;
             // No range check is made here; any integer reaches the runtime.
             if (!ConvertInt(arguments[0], mode, output)) {
               return CommandResult::Failed;
             }
             return CacheOnSuccess(state->Runtime().SetInt(StereoHudState::kModeProperty, mode),
                                   state->stereoGuide.mode, mode);
           },
           Takes({IntegerParameter("mode")})},
          {"show-guide", "show-guide <true|false>", 1,
           [state](const Arguments& arguments, std::string&) {
             const bool shown = ConvertBool(arguments[0]);
             // The runtime gets 1 or 0 while the cache keeps the bool.
             return CacheOnSuccess(
                 state->Runtime().SetBool(StereoHudState::kGuideInfoProperty,
                                          Detail::ToRuntimeBool(shown)),
                 state->stereoGuide.guideInfoShown, shown);
           },
           Takes({BooleanParameter("shown")})},
          FloatArrayCommand<2>(state, "set-size", "set-size <width> <height>",
                               StereoHudState::kSizeProperty, &StereoHudState::size,
                               Takes({NumberParameter("width"), NumberParameter("height")})),
          FloatArrayCommand<3>(state, "set-position", "set-position <x> <y> <z>",
                               StereoHudState::kPositionProperty, &StereoHudState::position,
                               Takes({NumberParameter("x"), NumberParameter("y"),
                                      NumberParameter("z")})),
          {"set-orientation", "set-orientation <yaw> <pitch> <roll>", 3,
           [state](const Arguments& arguments, std::string& output) {
             std::array<float, 3> degrees{};
             if (!ConvertFloats(arguments, degrees, output)) {
               return CommandResult::Failed;
             }
             std::array<float, 3> radians{};
             for (std::size_t axis = 0; axis < degrees.size(); ++axis) {
               // Each axis is converted on its own; the order yaw, pitch, roll is kept in both
               // arrays.
               radians[axis] = DegreesToRadians(degrees[axis]);
             }
             // The cache keeps the degrees as typed, so after set-orientation 90 0 0
             // orientationDegrees holds 90, not its converted form.
             return CacheOnSuccess(
                 state->Runtime().SetFloatArray(StereoHudState::kOrientationProperty,
                                                radians.data(), radians.size()),
                 state->stereoGuide.orientationDegrees, degrees);
           },
           Takes({NumberParameter("yaw"), NumberParameter("pitch"), NumberParameter("roll")})},
          FloatArrayCommand<4>(state, "set-color", "set-color <red> <green> <blue> <alpha>",
                               StereoHudState::kColorProperty, &StereoHudState::color,
                               Takes({NumberParameter("red"), NumberParameter("green"),
                                      NumberParameter("blue"), NumberParameter("alpha")})),
          {"reset", "reset", 0,
           [](const Arguments&, std::string& output) {
             output = "TODO: Implement!";
             return CommandResult::Failed;
           }},
      });
}

}  // namespace Knobshell
