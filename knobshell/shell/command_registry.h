#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "knobshell/shell/command_node.h"
#include "knobshell/shell/command_result.h"

namespace Knobshell {

// Owns the command tree and runs one line at a time: splits it into words at spaces, walks the
// tree by them, turns the remaining words into option words and positional arguments, and calls
// the command reached. Registers `exit` and `help` itself; the groups are added to Root().
//
// Example: "layerhud   select -- -1" reaches layerhud/select with Arguments() == {"-1"}.
class CommandRegistry {
 public:
  CommandRegistry();
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  CommandNode& Root() { return root_; }
  const CommandNode& Root() const { return root_; }

  // Clears `output`, runs `line` and returns the outcome; `output` holds whatever the line
  // answered ("Error: Invalid Command" for a word that names nothing, nothing for an empty line).
  CommandResult Execute(const std::string& line, std::string& output);

  // Where `line` leads without running anything: the command it reaches (null for a group, an
  // unknown word or an empty line), the words that named it and its positional arguments, split
  // and sorted exactly as Execute does.
  struct Resolution {
    const CommandNode* command = nullptr;
    std::vector<std::string> path;
    std::vector<std::string> arguments;
  };
  Resolution Resolve(const std::string& line) const;

  // Of the command being run: the option words before its first positional argument (nothing
  // reads them; they only keep "-" words out of the arguments), and the positional arguments.
  const std::unordered_set<std::string>& Flags() const { return flags_; }
  const std::vector<std::string>& Arguments() const { return arguments_; }

 private:
  void Tokenise(std::vector<std::string>::const_iterator first,
                std::vector<std::string>::const_iterator last);
  CommandResult Help(std::string& output) const;

  CommandNode root_;
  std::unordered_set<std::string> flags_;
  std::vector<std::string> arguments_;
};

}  // namespace Knobshell
