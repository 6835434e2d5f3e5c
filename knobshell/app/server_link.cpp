/*
 * Keeps the shell's link to the service open between lines. Before each prompt,
 * ReconnectBeforePrompt reopens a closed link with a short answer limit and backs off from a
 * service that took the link and then dropped it. Ask sends a line, reopening the link first if it
 * is closed, makes the reply terminal-safe, and either replaces `text` or adds the reply under
 * local help. CommandNames keeps the first words of the service's help for each link, and every
 * Reconnect clears them. AddServerCommand hooks "server:" into the command tree with lambdas that
 * hold the link by reference, so the link must outlive the registry.
 */
#include "knobshell/app/server_link.h"

#include <algorithm>

#include "knobshell/service/server_command_channel.h"
#include "knobshell/shell/command_registry.h"
#include "knobshell/shell/shell_output.h"
#include "platform/safe_text.h"

namespace Knobshell {

namespace {
const std::string kServerPrefix = "server:";
}

ServerLink::ServerLink(ServerCommandChannel& server, ShellOutput& output, bool enabled, Clock now)
    : server_(server), output_(output), enabled_(enabled), now_(std::move(now)) {}

bool ServerLink::ReconnectBeforePrompt() {
  // While a silent service's pause runs, the prompt goes ahead with success reported and no
  // connect attempt.
  if (silentUntil_ && Now() < *silentUntil_) {
    return true;
  }
  return Reconnect(kPromptServiceAnswerLimit);
}

// False when the service cannot be reached. A new link may lead to another service: what was
// learnt from the old one is forgotten.
bool ServerLink::Reconnect(std::chrono::milliseconds answerLimit) {
  // This is cleared before connecting, even when the attempt fails, so Tab never offers names
  // learnt from an earlier link.
  commandNames_.reset();
  if (server_.ConnectService(answerLimit) != 0) {
    return false;
  }
  if (server_.IsConnected()) {
    silentPause_ = std::chrono::milliseconds::zero();
    silentUntil_.reset();
  } else {  // it took the link and let the switch go unanswered, which ended the link
    // Each silent answer in a row doubles the pause: 2, 4, 8, 16, 32, then 60 s, because 64 s is
    // capped at kSilentServiceLongestPause.
    silentPause_ = silentPause_ == std::chrono::milliseconds::zero()
                       ? kSilentServiceFirstPause
                       : std::min(silentPause_ * 2, kSilentServiceLongestPause);
    silentUntil_ = Now() + silentPause_;
  }
  return true;
}

CommandResult ServerLink::Ask(const std::string& command, bool isHelp, std::string& text) {
  if (!server_.IsConnected()) {
    // Prints why when it fails; the call below then reports the closed link.
    Reconnect(kServiceAnswerLimit);
  }
  int32_t status = 0;
  std::string reply;
  server_.RunDbgCmd(command, status, reply);
  // The service's text goes to the operator's terminal: nothing in it may steer the terminal.
  reply = Platform::TerminalSafeLines(reply);
  CommandResult result = CommandResult::Ok;
  // A failed status is printed, but the reply still goes into `text` below.
  if (status != 0) {
    output_.Print("Server command failed with status: %d\n", status);
    result = CommandResult::Failed;
  }
  // Help keeps the local answer already in `text` and appends the service's part; any other line
  // replaces `text`.
  if (isHelp) {
    text += "\nServer-side command(s):\n\t";
    text += IndentServerHelp(reply);
  } else {
    text = reply;
  }
  return result;
}

CommandResult ServerLink::RefuseLine() {
  output_.Print("   Error: Server commands not allowed!\n");
  return CommandResult::Failed;
}

std::vector<std::string> ServerLink::CommandNames() {
  if (!server_.IsConnected()) {
    return {};
  }
  // The names are cached only after a status of 0, so a failed help request is asked again on the
  // next Tab.
  if (!commandNames_) {
    int32_t status = 0;
    std::string reply;
    server_.RunDbgCmd("help", status, reply);
    if (status != 0) {
      return {};
    }
    commandNames_ = ServerCommandNames(reply);
  }
  return *commandNames_;
}

std::chrono::steady_clock::time_point ServerLink::Now() const {
  return now_ ? now_() : std::chrono::steady_clock::now();
}

void AddServerCommand(CommandRegistry& registry, ServerLink& link) {
  CommandNode& node = registry.Root().Add(
      kServerPrefix, kServerPrefix + "<command>",
      [&link](CommandRegistry& running, std::string& output) {
        return link.Enabled() ? link.Ask(running.Rest(), false, output) : link.RefuseLine();
      });
  node.MakeLinePrefix();
  if (link.Enabled()) {
    node.SetListing(CommandNode::Listing::TabOnly);
    node.SetFollowingWords([&link] { return link.CommandNames(); });
  } else {
    node.SetListing(CommandNode::Listing::Nowhere);
  }
}

std::vector<std::string> ServerCommandNames(const std::string& helpReply) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < helpReply.size()) {
    std::size_t end = helpReply.find('\n', start);
    if (end == std::string::npos) {
      end = helpReply.size();
    }
    const std::string line = helpReply.substr(start, end - start);
    // For "  stats now\r\n", the line "  stats now\r" gives "stats"; a blank or whitespace-only
    // line adds nothing.
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      const std::size_t last = line.find_first_of(" \t\r", first);
      names.push_back(line.substr(first, last == std::string::npos ? std::string::npos : last - first));
    }
    start = end + 1;
  }
  // Sorting and then removing duplicates gives each name once, in order, whatever order the
  // service listed them in.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string IndentServerHelp(const std::string& reply) {
  std::string indented;
  indented.reserve(reply.size());
  for (std::size_t index = 0; index < reply.size(); ++index) {
    indented += reply[index];
    // A line feed at the very end gets no tab, so "a\nb\n" becomes "a\n\tb\n".
    if (reply[index] == '\n' && index + 1 < reply.size()) {
      indented += '\t';
    }
  }
  return indented;
}

}  // namespace Knobshell
