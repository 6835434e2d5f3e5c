/*
 * Registers the layerhud group: two integer setters, a boolean setter and a reset, each writing a
 * runtime property and copying the value into the shell's layer HUD cache only when the setter
 * returned exactly 1.
 */
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/detail/command_support.h"
#include "knobshell/groups/shell_state.h"

namespace Knobshell {

using Detail::Arguments;
using Detail::CacheOnSuccess;

namespace {

// Builds an entry for one integer property; the member pointer picks which cached field of
// layerHud receives the value, so select and set-mode share this code.
Detail::CommandEntry IntCommand(ShellState* state, const char* name, const char* usage,
                                const char* property, int32_t LayerHudState::*field,
                                const char* label) {
  return {name, usage, 1, [state, property, field](const Arguments& arguments, std::string& output) {
            int32_t value = 0;
            // A word that is no integer fails before the runtime is touched, with the conversion's
            // message as output.
            if (!ConvertInt(arguments[0], value, output)) {
              return CommandResult::Failed;
            }
            return CacheOnSuccess(state->Runtime().SetInt(property, value), state->layerHud.*field,
                                  value);
          },
          Takes({IntegerParameter(label)})};
}

}  // namespace

void RegisterLayerHudCommands(CommandRegistry& registry, ShellState& shell) {
  ShellState* state = &shell;
  Detail::AddGroup(
      registry, "layerhud",
      {
          IntCommand(state, "select", "select <layer-number>", LayerHudState::kCurrentLayerProperty,
                     &LayerHudState::currentLayer, "layer-number"),
          IntCommand(state, "set-mode", "set-mode <mode-number>", LayerHudState::kModeProperty,
                     &LayerHudState::mode, "mode"),
          {"show-all-layers", "show-all-layers <true|false>", 1,
           [state](const Arguments& arguments, std::string&) {
             // The word becomes 1 or 0 for the runtime, while the cache keeps the bool.
             const bool showAll = ConvertBool(arguments[0]);
             return CacheOnSuccess(state->Runtime().SetBool(LayerHudState::kShowAllProperty,
                                                            Detail::ToRuntimeBool(showAll)),
                                   state->layerHud.showAllLayers, showAll);
           },
           Takes({BooleanParameter("show-all")})},
          {"reset", "reset", 0,
           [state](const Arguments&, std::string&) {
             RuntimeProperties& runtime = state->Runtime();
             LayerHudState& hud = state->layerHud;
             // All three are always attempted, so one refusal does not keep the others back.
             const bool mode =
                 CacheOnSuccess(runtime.SetInt(LayerHudState::kModeProperty, 0), hud.mode, 0) ==
                 CommandResult::Ok;
             const bool layer = CacheOnSuccess(runtime.SetInt(LayerHudState::kCurrentLayerProperty, 0),
                                               hud.currentLayer, 0) == CommandResult::Ok;
             const bool showAll = CacheOnSuccess(runtime.SetBool(LayerHudState::kShowAllProperty, 0),
                                                 hud.showAllLayers, false) == CommandResult::Ok;
             // Ok only when all three setters took their value; each field whose setter succeeded
             // is already cached, so a partial failure leaves the cache matching what the runtime
             // took.
             return mode && layer && showAll ? CommandResult::Ok : CommandResult::Failed;
           }},
      });
}

}  // namespace Knobshell
