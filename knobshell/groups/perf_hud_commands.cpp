/*
 * Registers the perfhud group: set-mode writes a range-checked mode to the runtime and caches it
 * when the runtime accepts, and reset writes mode 0, off.
 */
#include "knobshell/groups/command_groups.h"
#include "knobshell/groups/detail/command_support.h"
#include "knobshell/groups/shell_state.h"

namespace Knobshell {

using Detail::Arguments;
using Detail::CacheOnSuccess;

void RegisterPerfHudCommands(CommandRegistry& registry, ShellState& shell) {
  ShellState* state = &shell;
  Detail::AddGroup(
      registry, "perfhud",
      {
          {"set-mode", "set-mode <mode-number>", 1,
           [state](const Arguments& arguments, std::string& output) {
             int32_t mode = 0;
             if (!ConvertInt(arguments[0], mode, output)) {
               return CommandResult::Failed;
             }
             // Taken as unsigned, so a negative mode is out of range too.
             if (static_cast<uint32_t>(mode) > PerfHudState::kMaxMode) {
               // For example -1 becomes 4294967295 and 7 exceeds 6; both fail before the runtime
               // is asked, without writing a message.
               return CommandResult::Failed;
             }
             // The cache follows only an accepted write, so perfHud.mode keeps its old value when
             // the runtime refuses.
             return CacheOnSuccess(state->Runtime().SetInt(PerfHudState::kModeProperty, mode),
                                   state->perfHud.mode, mode);
           },
           Takes({IntegerParameter("mode", 0, static_cast<int32_t>(PerfHudState::kMaxMode),
                                   {{"0", "off"},
                                    {"1", "page 1"},
                                    {"2", "page 2"},
                                    {"3", "page 3"},
                                    {"4", "page 4"},
                                    {"5", "page 5"},
                                    {"6", "page 6"}})})},
          {"reset", "reset", 0,
           [state](const Arguments&, std::string&) {
             // Reset skips the range check and sends 0, which the syntax lists as off.
             return CacheOnSuccess(state->Runtime().SetInt(PerfHudState::kModeProperty, 0),
                                   state->perfHud.mode, 0);
           }},
      });
}

}  // namespace Knobshell
