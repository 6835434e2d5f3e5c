#pragma once

#include <chrono>
#include <functional>

namespace Knobshell {

class CommandRegistry;
class ShellOutput;

// The longest `wait` a line may ask for, in seconds.
inline constexpr double kMaxWaitSeconds = 3600.0;

// Sleeps for the time given; false when Ctrl-C cut the sleep short.
using Pause = std::function<bool(std::chrono::milliseconds)>;

// Adds `wait <seconds>` to the command tree: a script's pause, for example while a capture
// records. A word that is no number of seconds from 0 to kMaxWaitSeconds is refused on `errors`
// (null: nowhere). After a pause that Ctrl-C cut short, `output` gets a line feed, so the prompt
// comes on a line of its own after the terminal's ^C. Tab offers the word; help's list keeps to
// the command groups.
void AddWaitCommand(CommandRegistry& registry, Pause pause, ShellOutput& output,
                    ShellOutput* errors);

}  // namespace Knobshell
