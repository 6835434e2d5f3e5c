/*
 * Registers the layer group, whose commands edit one of the sixteen layer records in the shell
 * state and send the whole record to the runtime as five floats. A selection shared by every
 * handler names the record: select writes it, and the other commands read it both in their syntax
 * check, which refuses them while it names no layer, and again in their handler, which then fails.
 */
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/detail/command_support.h"
#include "knobshell/groups/shell_state.h"

namespace Knobshell {

using Detail::Arguments;

namespace {

// All five values go at once, so each change rewrites the layer's whole modifier; a record with
// layerIndex 3, filteringMode 2, textureOrigin 0, visible and headLocked 0 sends 3, 2, 0, 1, 0.
CommandResult Send(ShellState& state, const LayerModifier& record) {
  const std::array<float, 5> values = record.PropertyValues();
  return Detail::SetterResult(
      state.Runtime().SetFloatArray(LayerModifier::kProperty, values.data(), values.size()));
}

// The selected layer's record, or null when the selection names no layer (any int is accepted
// by `select`; the records cover 0 to 15).
LayerModifier* Selected(ShellState& state, int32_t selected) {
  // The cast folds negative selections into the same range check: -1 becomes 4294967295, which is
  // not below 16, so it yields null just as 16 does.
  const auto index = static_cast<uint32_t>(selected);
  return index < LayerModifier::kLayerCount ? &state.layerModifiers[index] : nullptr;
}

// The syntax of a command on the selected layer: refused while the selection names no layer.
CommandSyntax NeedsSelection(ShellState* state, std::shared_ptr<int32_t> selected,
                             std::vector<ParameterSyntax> parameters) {
  // The check closure reads the shared selection when the shell runs it, not when the syntax is
  // built, so it follows later select commands.
  return CommandSyntax{std::move(parameters), [state, selected]() -> std::string {
                         if (Selected(*state, *selected) != nullptr) {
                           return {};
                         }
                         return "no layer selected (select 0.." +
                                std::to_string(LayerModifier::kLayerCount - 1) + " first)";
                       }};
}

// Changes the selected record and sends it; the record keeps the change even when the runtime
// refuses it.
Detail::CommandEntry ModifyCommand(ShellState* state, std::shared_ptr<int32_t> selected,
                                   const char* name, const char* usage,
                                   std::function<void(LayerModifier&, const std::string&)> change,
                                   ParameterSyntax parameter) {
  return {name, usage, 1,
          [state, selected, change](const Arguments& arguments, std::string&) {
            LayerModifier* record = Selected(*state, *selected);
            // The handler repeats the syntax's check, so it fails rather than dereferencing null
            // if the selection names no layer when it runs.
            if (record == nullptr) {
              return CommandResult::Failed;
            }
            change(*record, arguments[0]);
            return Send(*state, *record);
          },
          NeedsSelection(state, selected, {std::move(parameter)})};
}

}  // namespace

void RegisterLayerCommands(CommandRegistry& registry, ShellState& shell) {
  ShellState* state = &shell;
  // Heap-held and shared by every handler of the group, so the selection lives as long as they do
  // and starts at layer 0; it is not part of the shell state, so Refresh never touches it.
  auto selected = std::make_shared<int32_t>(0);
  Detail::AddGroup(
      registry, "layer",
      {
          {"select", "select <layer-number>", 1,
           [selected](const Arguments& arguments, std::string& output) {
             int32_t layer = 0;
             // A word that is no integer leaves the selection as it was; any integer is stored,
             // even one outside 0 to 15.
             if (!ConvertInt(arguments[0], layer, output)) {
               return CommandResult::Failed;
             }
             *selected = layer;
             return CommandResult::Ok;
           },
           Takes({IntegerParameter("layer-number")})},
          ModifyCommand(state, selected, "show", "show <true|false>",
                        [](LayerModifier& record, const std::string& word) {
                          record.visible = ConvertBool(word);
                        },
                        BooleanParameter("shown")),
          ModifyCommand(state, selected, "set-filtering-mode",
                        "set-filtering-mode <normal|hq|default>",
                        [](LayerModifier& record, const std::string& word) {
                          record.filteringMode = ConvertThreeWay(word, "normal", "hq");
                        },
                        ChoiceParameter("filtering mode",
                                        {{"normal", ""}, {"hq", ""}, {"default", ""}})),
          ModifyCommand(state, selected, "set-texture-origin",
                        "set-texture-origin <top|bottom|default>",
                        [](LayerModifier& record, const std::string& word) {
                          record.textureOrigin = ConvertThreeWay(word, "top", "bottom");
                        },
                        ChoiceParameter("texture origin",
                                        {{"top", ""}, {"bottom", ""}, {"default", ""}})),
          ModifyCommand(state, selected, "set-head-locked", "set-head-locked <true|false|default>",
                        [](LayerModifier& record, const std::string& word) {
                          record.headLocked = ConvertThreeWay(word, "true", "false");
                        },
                        ChoiceParameter("head locked",
                                        {{"true", ""}, {"false", ""}, {"default", ""}})),
          {"reset", "reset", 0,
           [state, selected](const Arguments&, std::string&) {
             LayerModifier* record = Selected(*state, *selected);
             if (record == nullptr) {
               return CommandResult::Failed;
             }
             // Nothing is sent when the record already holds the defaults, so a reset of an
             // untouched layer never reaches the runtime and reports Ok.
             if (record->IsAtDefaults()) {
               return CommandResult::Ok;
             }
             // RestoreDefaults keeps layerIndex, so the values sent still name this layer.
             record->RestoreDefaults();
             return Send(*state, *record);
           },
           NeedsSelection(state, selected, {})},
      });
}

}  // namespace Knobshell
