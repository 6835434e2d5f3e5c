#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "knobshell/shell/command_result.h"

namespace Knobshell {

class CommandRegistry;
class ServerCommandChannel;
class ShellOutput;

// Before a prompt, a closed service link is opened again giving the service this long to answer
// the switch into debug mode, so no prompt waits long on a service that takes the link and stays
// silent. Such a service is then not asked again before a prompt for a pause, which starts at the
// first and doubles, up to the longest, while it stays silent. A "server:" line still opens the
// link with the full kServiceAnswerLimit.
inline constexpr std::chrono::milliseconds kPromptServiceAnswerLimit{1000};
inline constexpr std::chrono::milliseconds kSilentServiceFirstPause{2000};
inline constexpr std::chrono::milliseconds kSilentServiceLongestPause{60000};

// The shell's use of the service: "server:" lines, the service's part of help, and its command
// names for Tab. Keeps the link open between lines and knows what the present link told it.
class ServerLink {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `enabled`: server commands are on for this run. `now`: empty, the steady clock.
  ServerLink(ServerCommandChannel& server, ShellOutput& output, bool enabled, Clock now);
  ServerLink(const ServerLink&) = delete;
  ServerLink& operator=(const ServerLink&) = delete;

  bool Enabled() const { return enabled_; }

  // Opens a closed link before a prompt. False when the service cannot be reached. A service that
  // took the link but stayed silent is passed over until its pause is over; the prompt does not
  // wait for it.
  bool ReconnectBeforePrompt();

  // Sends `command` and puts what the service answered into `text`: its reply, or for a help line
  // the reply below the local answer already there, whatever the status. A link that closed while
  // the shell waited at the prompt is opened again first, so the line reaches a restarted service.
  CommandResult Ask(const std::string& command, bool isHelp, std::string& text);

  // A "server:" line while server commands are off: says so and fails.
  CommandResult RefuseLine();

  // The service's command names, asked for once per link; none while there is no link.
  std::vector<std::string> CommandNames();

 private:
  bool Reconnect(std::chrono::milliseconds answerLimit);
  std::chrono::steady_clock::time_point Now() const;

  ServerCommandChannel& server_;
  ShellOutput& output_;
  const bool enabled_;
  const Clock now_;
  // A service that stayed silent after taking the link: how long it is left alone, and until when.
  std::chrono::milliseconds silentPause_{0};
  std::optional<std::chrono::steady_clock::time_point> silentUntil_;
  std::optional<std::vector<std::string>> commandNames_;  // of the present link
};

// Adds the line prefix "server:" to the command tree: the rest of its line goes to the service
// through `link`, or is refused when server commands are off. Tab offers it, and the service's
// command names after it, only when they are on.
void AddServerCommand(CommandRegistry& registry, ServerLink& link);

// The command names in the service's help reply: the first word of every line.
std::vector<std::string> ServerCommandNames(const std::string& helpReply);

// The service's help reply as shown under the local help: a tab after every line feed but a
// final one, so each further line lines up with the first, which follows a tab.
std::string IndentServerHelp(const std::string& reply);

}  // namespace Knobshell
