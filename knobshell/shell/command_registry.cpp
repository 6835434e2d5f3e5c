#include "knobshell/shell/command_registry.h"

#include <algorithm>

namespace Knobshell {

namespace {

constexpr std::size_t kFlagBuckets = 8;

// Only the space separates words; a run of spaces counts as one, and tabs belong to the word.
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

// Splits the words after the command into option words and positional arguments.
void SortWords(std::vector<std::string>::const_iterator first,
               std::vector<std::string>::const_iterator last, std::unordered_set<std::string>* flags,
               std::vector<std::string>& arguments) {
  bool optionsAllowed = true;
  for (auto word = first; word != last; ++word) {
    if (optionsAllowed && (*word)[0] == '-') {
      if (word->size() > 1 && (*word)[1] == '-') {
        optionsAllowed = false;  // "--" (or any "--word") ends the option words and is dropped
      } else if (flags != nullptr) {
        flags->insert(*word);
      }
      continue;
    }
    optionsAllowed = false;
    arguments.push_back(*word);
  }
}

}  // namespace

CommandRegistry::CommandRegistry() : root_("", "", {}), flags_(kFlagBuckets) {
  root_.Add("exit", "exit", [](CommandRegistry&, std::string&) { return CommandResult::Exit; });
  root_.Add("help", "help <command>",
            [](CommandRegistry& registry, std::string& output) { return registry.Help(output); });
}

CommandResult CommandRegistry::Execute(const std::string& line, std::string& output) {
  output.clear();
  if (line.empty()) {
    return CommandResult::InvalidCommand;
  }
  const std::vector<std::string> words = SplitWords(line);
  const CommandNode* node = &root_;
  for (auto word = words.begin();; ++word) {
    if (word == words.end()) {
      output = node->Usage();
      return CommandResult::Ok;
    }
    node = node->FindChild(*word);
    if (node == nullptr) {
      output = "Error: Invalid Command";
      return CommandResult::InvalidCommand;
    }
    if (node->IsCommand()) {
      Tokenise(word + 1, words.end());
      if (!node->Handler()) {
        // A group that has no commands yet: answered like naming any group.
        output = node->Usage();
        return CommandResult::Ok;
      }
      return node->Handler()(*this, output);
    }
  }
}

void CommandRegistry::Tokenise(std::vector<std::string>::const_iterator first,
                               std::vector<std::string>::const_iterator last) {
  flags_ = std::unordered_set<std::string>(kFlagBuckets);
  arguments_.clear();
  SortWords(first, last, &flags_, arguments_);
}

CommandRegistry::Resolution CommandRegistry::Resolve(const std::string& line) const {
  Resolution resolution;
  const std::vector<std::string> words = SplitWords(line);
  const CommandNode* node = &root_;
  for (auto word = words.begin(); word != words.end(); ++word) {
    node = node->FindChild(*word);
    if (node == nullptr) {
      return resolution;
    }
    resolution.path.push_back(*word);
    if (node->IsCommand()) {
      if (node->Handler()) {
        resolution.command = node;
        SortWords(word + 1, words.end(), nullptr, resolution.arguments);
      }
      return resolution;
    }
  }
  return resolution;
}

CommandResult CommandRegistry::Help(std::string& output) const {
  const CommandNode* node = &root_;
  for (const std::string& name : arguments_) {
    node = node->FindChild(name);
    if (node == nullptr) {
      return CommandResult::HelpNotFound;
    }
  }
  if (node->IsCommand()) {
    output = node->Usage();
    return CommandResult::Ok;
  }
  std::vector<std::string> names;
  node->ForEachChild([&names](const CommandNode& child) {
    names.push_back(child.Name());
    return false;
  });
  std::sort(names.begin(), names.end());  // std::string orders by unsigned character codes
  for (const std::string& name : names) {
    output += '\t';
    output += name;
    output += '\n';
  }
  return CommandResult::Ok;
}

}  // namespace Knobshell
