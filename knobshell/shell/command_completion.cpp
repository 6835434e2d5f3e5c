#include "knobshell/shell/command_completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "knobshell/shell/command_node.h"
#include "knobshell/shell/command_registry.h"

namespace Knobshell {

namespace {

const std::string kServerPrefix = "server:";
// The shell's own words, handled before the command tree.
const std::vector<std::string> kShellWords = {"wait"};

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

void Finish(Completion& completion) {
  std::vector<std::pair<std::string, std::string>> both;
  for (std::size_t index = 0; index < completion.candidates.size(); ++index) {
    both.emplace_back(completion.candidates[index], completion.listed[index]);
  }
  std::sort(both.begin(), both.end());
  both.erase(std::unique(both.begin(), both.end(),
                         [](const auto& a, const auto& b) { return a.first == b.first; }),
             both.end());
  completion.candidates.clear();
  completion.listed.clear();
  for (auto& [candidate, listed] : both) {
    completion.candidates.push_back(std::move(candidate));
    completion.listed.push_back(std::move(listed));
  }
}

void Offer(Completion& completion, const std::string& word, const std::string& prefix,
           const std::string& meaning = {}) {
  if (word.starts_with(prefix)) {
    completion.candidates.push_back(word);
    completion.listed.push_back(meaning.empty() ? word : word + "  (" + meaning + ")");
  }
}

void OfferChildren(Completion& completion, const CommandNode& node, const std::string& prefix) {
  node.ForEachChild([&](const CommandNode& child) {
    Offer(completion, child.Name(), prefix);
    return false;
  });
}

// File names in the folder part of `prefix` that start with its last part; folders end in "/".
void OfferFiles(Completion& completion, const std::string& prefix) {
  const std::size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
  const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.empty() ? "." : folder.c_str()));
  if (!directory) {
    return;
  }
  while (const dirent* entry = readdir(directory.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !name.starts_with(start) ||
        (name[0] == '.' && !start.starts_with("."))) {
      continue;
    }
    struct stat status {};
    const std::string path = folder + name;
    const bool isFolder = stat((folder.empty() ? name : path).c_str(), &status) == 0 &&
                          S_ISDIR(status.st_mode);
    completion.candidates.push_back(isFolder ? path + "/" : path);
    completion.listed.push_back(isFolder ? name + "/" : name);
  }
}

std::vector<std::string> SplitAtSpaces(const std::string& text) {
  std::vector<std::string> words;
  std::size_t position = 0;
  while ((position = text.find_first_not_of(' ', position)) != std::string::npos) {
    const std::size_t end = std::min(text.find(' ', position), text.size());
    words.push_back(text.substr(position, end - position));
    position = end;
  }
  return words;
}

}  // namespace

CommandCompleter::CommandCompleter(const CommandRegistry& registry,
                                   std::function<std::vector<std::string>()> serverCommands)
    : registry_(registry), serverCommands_(std::move(serverCommands)) {}

Completion CommandCompleter::Complete(const std::string& text) const {
  Completion completion;
  const std::size_t lastSpace = text.rfind(' ');
  completion.wordStart = lastSpace == std::string::npos ? 0 : lastSpace + 1;
  const std::string word = text.substr(completion.wordStart);
  const std::vector<std::string> before = SplitAtSpaces(text.substr(0, completion.wordStart));

  // Only a line that starts with "server:" goes to the service, as the shell routes it.
  if (completion.wordStart == 0 && word.starts_with(kServerPrefix)) {
    if (serverCommands_) {
      completion.wordStart += kServerPrefix.size();
      for (const std::string& name : serverCommands_()) {
        Offer(completion, name, word.substr(kServerPrefix.size()));
      }
    }
    Finish(completion);
    return completion;
  }
  const CommandNode* node = &registry_.Root();
  if (before.empty()) {
    OfferChildren(completion, *node, word);
    for (const std::string& own : kShellWords) {
      Offer(completion, own, word);
    }
    if (serverCommands_) {
      Offer(completion, kServerPrefix, word);
    }
  } else if (before.front() == "help") {
    // help takes the path of names of a group or command.
    for (auto name = before.begin() + 1; name != before.end() && node != nullptr; ++name) {
      node = node->FindChild(*name);
    }
    if (node != nullptr && !node->IsCommand()) {
      OfferChildren(completion, *node, word);
    }
  } else {
    std::size_t arguments = 0;
    bool optionsAllowed = true;
    for (const std::string& name : before) {
      if (!node->IsCommand()) {
        node = node->FindChild(name);
        if (node == nullptr) {
          return completion;
        }
        continue;
      }
      if (optionsAllowed && name[0] == '-') {
        optionsAllowed = name.size() == 1 || name[1] != '-';
        continue;
      }
      optionsAllowed = false;
      ++arguments;
    }
    if (!node->IsCommand()) {
      OfferChildren(completion, *node, word);
    } else if (arguments < node->Syntax().parameters.size()) {
      const ParameterSyntax& parameter = node->Syntax().parameters[arguments];
      if (parameter.kind == ParameterSyntax::Kind::Path) {
        OfferFiles(completion, word);
      } else {
        for (const ParameterSyntax::Word& offered : OfferedWords(parameter, word)) {
          Offer(completion, offered.word, word, offered.meaning);
        }
      }
    }
  }
  Finish(completion);
  completion.ends = completion.candidates.size() != 1 ||
                    !(completion.candidates[0].ends_with("/") ||
                      completion.candidates[0] == kServerPrefix);
  return completion;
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
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos) {
      const std::size_t last = line.find_first_of(" \t\r", first);
      names.push_back(line.substr(first, last == std::string::npos ? std::string::npos : last - first));
    }
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

std::string CommonPrefix(const std::vector<std::string>& candidates) {
  if (candidates.empty()) {
    return {};
  }
  std::string prefix = candidates.front();
  for (const std::string& candidate : candidates) {
    std::size_t length = 0;
    while (length < prefix.size() && length < candidate.size() &&
           prefix[length] == candidate[length]) {
      ++length;
    }
    prefix.resize(length);
  }
  return prefix;
}

}  // namespace Knobshell
