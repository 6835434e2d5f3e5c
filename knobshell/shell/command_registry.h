#pragma once

#include <optional>
#include <string>
#include <vector>

#include "knobshell/shell/command_node.h"
#include "knobshell/shell/command_result.h"

namespace Knobshell {

// The words of a command line: only the space separates them, a run of spaces counts as one, and
// tabs belong to the word.
std::vector<std::string> SplitWords(const std::string& line);

// Owns the command tree and runs one line at a time: splits it into words at spaces, walks the
// tree by them, turns the remaining words into option words and positional arguments, and calls
// the command reached. A line that begins with the name of a line-prefix command goes to that
// command whole. Registers `exit` and `help` itself; the groups and the program's own words are
// added to Root().
//
// A line is looked up once (Resolve); the lookup is then checked (Check) and run (Execute) as it
// is, without being split again.
//
// Example: "layerhud   select -- -1" reaches layerhud/select with Arguments() == {"-1"}.
class CommandRegistry {
 public:
  CommandRegistry();
  CommandRegistry(const CommandRegistry&) = delete;
  CommandRegistry& operator=(const CommandRegistry&) = delete;

  CommandNode& Root() { return root_; }
  const CommandNode& Root() const { return root_; }

  // Where a line leads, found without running anything.
  struct Resolution {
    bool blank = true;                   // the line was empty
    const CommandNode* node = nullptr;   // the command or group reached; null: a word names nothing
    const CommandNode* command = nullptr;  // `node` when it is a command with a handler
    std::vector<std::string> path;       // the words that named it
    std::vector<std::string> words;      // the words after them, as typed
    std::vector<std::string> options;    // of those, the option words before the first argument
    std::vector<std::string> arguments;  // and the positional arguments
    std::string rest;                    // a line prefix: the line after its name
  };
  Resolution Resolve(const std::string& line) const;

  // Why the command reached cannot run with its arguments, as the refusal "<path>: <why>", or
  // nothing when it can (or nothing is reached).
  std::optional<std::string> Check(const Resolution& resolution) const;

  // Clears `output`, runs what `resolution` reached and returns the outcome; `output` holds
  // whatever the line answered ("Error: Invalid Command" for a word that names nothing, nothing
  // for an empty line, the usage for a group).
  CommandResult Execute(const Resolution& resolution, std::string& output);
  CommandResult Execute(const std::string& line, std::string& output) {
    return Execute(Resolve(line), output);
  }

  // Of the command being run: the option words before its first positional argument (nothing
  // reads them; they only keep "-" words out of the arguments), the positional arguments, every
  // word after the command as typed, and, for a line prefix, the rest of its line.
  const std::vector<std::string>& Flags() const { return Running().options; }
  const std::vector<std::string>& Arguments() const { return Running().arguments; }
  const std::vector<std::string>& Words() const { return Running().words; }
  const std::string& Rest() const { return Running().rest; }

 private:
  const Resolution& Running() const;
  CommandResult Help(std::string& output) const;

  CommandNode root_;
  const Resolution* running_ = nullptr;  // the lookup whose command is running
};

}  // namespace Knobshell
