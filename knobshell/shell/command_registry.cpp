/*
 * Turns a line into a Resolution, checks it and runs it. Resolve tries the top-level line prefixes
 * first, then walks the tree word by word, and Reached sorts the words after the command into
 * options and arguments. While a handler runs, Execute points running_ at its resolution, which is
 * where Arguments(), the other accessors and Help read the line from.
 */
#include "knobshell/shell/command_registry.h"

#include <algorithm>

namespace Knobshell {

// Each pass skips spaces and takes the word up to the next space: "  ab  c " gives {"ab", "c"}; an
// empty or all-space line gives none.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::size_t position = 0;
  while (position < line.size()) {
    std::size_t start = line.find_first_not_of(' ', position);
    if (start == std::string::npos) {
      break;
    }
    std::size_t end = line.find(' ', start);
    if (end == std::string::npos) {
      end = line.size();
    }
    words.emplace_back(line, start, end - start);
    position = end;
  }
  return words;
}

namespace {

// Splits the words after the command into option words and positional arguments.
void SortWords(std::vector<std::string>::const_iterator first,
               std::vector<std::string>::const_iterator last, std::vector<std::string>& options,
               std::vector<std::string>& arguments) {
  bool optionsAllowed = true;
  for (auto word = first; word != last; ++word) {
    // Words from SplitWords are never empty, so [0] exists. "-a -b x -c" gives options {"-a",
    // "-b"} and arguments {"x", "-c"}.
    if (optionsAllowed && (*word)[0] == '-') {
      if (word->size() > 1 && (*word)[1] == '-') {
        optionsAllowed = false;  // "--" (or any "--word") ends the option words and is dropped
      } else {
        options.push_back(*word);
      }
      continue;
    }
    optionsAllowed = false;
    arguments.push_back(*word);
  }
}

// The command `node` reached by `path`, with the words that follow it.
void Reached(const CommandNode& node, CommandRegistry::Resolution& resolution,
             std::vector<std::string>::const_iterator first,
             std::vector<std::string>::const_iterator last) {
  resolution.node = &node;
  // Here `command` stays null and no words are kept, so Execute answers with this node's usage.
  if (!node.Handler()) {
    return;  // a group that has no commands yet: answered like naming any group
  }
  resolution.command = &node;
  // The words are copied before sorting because the iterators point into a vector local to
  // Resolve.
  resolution.words.assign(first, last);
  SortWords(resolution.words.begin(), resolution.words.end(), resolution.options,
            resolution.arguments);
}

// Returned by Running() when no handler runs, so Flags(), Arguments(), Words() and Rest() then
// give empty values.
const CommandRegistry::Resolution kNothingRunning;

}  // namespace

CommandRegistry::CommandRegistry() : root_("", "", {}) {
  root_.Add("exit", "exit", [](CommandRegistry&, std::string&) { return CommandResult::Exit; });
  root_.Add("help", "help <command>",
            [](CommandRegistry& registry, std::string& output) { return registry.Help(output); });
}

CommandRegistry::Resolution CommandRegistry::Resolve(const std::string& line) const {
  Resolution resolution;
  // Only a truly empty line is blank; a line of spaces walks no words and ends at the root, whose
  // usage is empty.
  resolution.blank = line.empty();
  const CommandNode* prefix = nullptr;
  // Stops at the first line prefix whose name begins the line, in the map's unspecified order; no
  // space is needed after the name.
  root_.ForEachChild([&line, &prefix](const CommandNode& child) {
    if (child.IsLinePrefix() && line.starts_with(child.Name())) {
      prefix = &child;
    }
    return prefix != nullptr;
  });
  if (prefix != nullptr) {
    resolution.path.push_back(prefix->Name());
    // With a prefix "server:", the line "server: a  b" gives rest " a  b" and words {"a", "b"}.
    resolution.rest = line.substr(prefix->Name().size());
    const std::vector<std::string> words = SplitWords(resolution.rest);
    Reached(*prefix, resolution, words.begin(), words.end());
    return resolution;
  }
  const std::vector<std::string> words = SplitWords(line);
  const CommandNode* node = &root_;
  for (auto word = words.begin(); word != words.end(); ++word) {
    node = node->FindChild(*word);
    // Returning here leaves node null, so Execute answers "Error: Invalid Command" and Check lets
    // the line through.
    if (node == nullptr || node->IsLinePrefix()) {
      return resolution;  // a line prefix is named only at the start of a line
    }
    resolution.path.push_back(*word);
    if (node->IsCommand()) {
      Reached(*node, resolution, word + 1, words.end());
      return resolution;
    }
  }
  resolution.node = line.empty() ? nullptr : node;  // a group, or the root for a line of spaces
  return resolution;
}

std::optional<std::string> CommandRegistry::Check(const Resolution& resolution) const {
  if (resolution.command == nullptr) {
    return std::nullopt;
  }
  const std::optional<std::string> why =
      CheckArguments(resolution.command->Syntax(), resolution.arguments);
  if (!why) {
    return std::nullopt;
  }
  // Joins the path with single spaces: path {"a", "b"} makes the refusal "a b: <why>".
  std::string path;
  for (const std::string& name : resolution.path) {
    path += path.empty() ? name : " " + name;
  }
  return path + ": " + *why;
}

CommandResult CommandRegistry::Execute(const Resolution& resolution, std::string& output) {
  output.clear();
  // An empty line returns InvalidCommand with no output, unlike an unknown word, which gets the
  // error text.
  if (resolution.blank) {
    return CommandResult::InvalidCommand;
  }
  if (resolution.node == nullptr) {
    output = "Error: Invalid Command";
    return CommandResult::InvalidCommand;
  }
  if (resolution.command == nullptr) {
    output = resolution.node->Usage();
    return CommandResult::Ok;
  }
  // Restoring running_ afterwards lets a handler call Execute again and still read its own
  // arguments; the resolution must outlive the call.
  const Resolution* const outer = running_;
  running_ = &resolution;
  const CommandResult result = resolution.command->Handler()(*this, output);
  running_ = outer;
  return result;
}

const CommandRegistry::Resolution& CommandRegistry::Running() const {
  return running_ != nullptr ? *running_ : kNothingRunning;
}

CommandResult CommandRegistry::Help(std::string& output) const {
  const CommandNode* node = &root_;
  // Walks the tree by help's own arguments; a node help does not list counts as not found, though
  // a line may still run it.
  for (const std::string& name : Arguments()) {
    node = node->FindChild(name);
    if (node == nullptr || node->GetListing() != CommandNode::Listing::Everywhere) {
      return CommandResult::HelpNotFound;
    }
  }
  if (node->IsCommand()) {
    output = node->Usage();
    return CommandResult::Ok;
  }
  std::vector<std::string> names;
  node->ForEachChild([&names](const CommandNode& child) {
    if (child.GetListing() == CommandNode::Listing::Everywhere) {
      names.push_back(child.Name());
    }
    return false;
  });
  // Sorting makes the list independent of the map's order; uppercase names come before lowercase
  // ones.
  std::sort(names.begin(), names.end());  // std::string orders by unsigned character codes
  for (const std::string& name : names) {
    output += '\t';
    output += name;
    output += '\n';
  }
  return CommandResult::Ok;
}

}  // namespace Knobshell
