/*
 * Adds the `wait` command. It accepts only a first word that strtod reads completely as a finite
 * number of seconds from 0 to kMaxWaitSeconds, rounds that to milliseconds and hands it to the
 * injected pause.
 */
#include "knobshell/app/wait_command.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "knobshell/shell/command_registry.h"
#include "knobshell/shell/shell_output.h"

namespace Knobshell {

void AddWaitCommand(CommandRegistry& registry, Pause pause, ShellOutput& output,
                    ShellOutput* errors) {
  CommandNode& node = registry.Root().Add(
      "wait", "wait <seconds>",
      [pause = std::move(pause), &output, errors](CommandRegistry& running, std::string&) {
        // The first word, whatever it looks like: "-1" is a wrong number, not an option.
        const std::string word = running.Words().empty() ? "" : running.Words().front();
        char* end = nullptr;
        // strtod sets errno only on failure, so it must be cleared first for the ERANGE test to
        // mean anything; "1e999" is refused this way.
        errno = 0;
        const double seconds = std::strtod(word.c_str(), &end);
        // "2s" is refused because strtod stops before the 's', and "inf" or "nan" is refused by
        // isfinite.
        if (word.empty() || end != word.c_str() + word.size() || errno == ERANGE ||
            !std::isfinite(seconds) || seconds < 0.0 || seconds > kMaxWaitSeconds) {
          if (errors != nullptr) {
            errors->Print("wait: expected seconds from 0 to %d, %s\n",
                          static_cast<int>(kMaxWaitSeconds),
                          word.empty() ? "got nothing" : ("got \"" + word + "\"").c_str());
          }
          return CommandResult::Failed;
        }
        // The value is rounded to the nearest millisecond: "1.5" gives 1500 ms and "0.0004" gives
        // 0 ms.
        if (!pause(std::chrono::milliseconds(std::llround(seconds * 1000.0)))) {
          output.Print("\n");
        }
        return CommandResult::Ok;
      });
  node.SetListing(CommandNode::Listing::TabOnly);
}

}  // namespace Knobshell
