/*
 * Works out what Tab may put in place of the word before the cursor by walking the command tree
 * along the words already typed. Complete splits the text at its last space, then takes one of
 * three routes: a first word that starts with a top-level line prefix gets that node's following
 * words, a line starting with help walks the names after it, and any other line resolves groups to
 * a command and counts its arguments to pick the parameter whose words or file names to offer.
 * Each route fills candidates and listed side by side, and Finish sorts and dedupes the two
 * together before ends is decided.
 */
#include "knobshell/shell/command_completion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "knobshell/shell/command_node.h"
#include "knobshell/shell/command_registry.h"

namespace Knobshell {

namespace {

// Needs candidates and listed to be the same length. Sorting the pairs keeps each listed text
// beside its candidate, and unique keeps the first pair of each run of equal candidates.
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
    // For example, word "fast" with meaning "speed" is listed as "fast  (speed)".
    completion.listed.push_back(meaning.empty() ? word : word + "  (" + meaning + ")");
  }
}

// The children of `node` that start with `prefix`: those Tab offers, or only those help lists.
void OfferChildren(Completion& completion, const CommandNode& node, const std::string& prefix,
                   bool onlyListedInHelp = false) {
  node.ForEachChild([&](const CommandNode& child) {
    const CommandNode::Listing listing = child.GetListing();
    if (listing == CommandNode::Listing::Everywhere ||
        (listing == CommandNode::Listing::TabOnly && !onlyListedInHelp)) {
      Offer(completion, child.Name(), prefix);
    }
    return false;
  });
}

// The top-level line prefix that `word`, the line's first, begins with; null: none.
const CommandNode* LinePrefixOf(const CommandNode& root, const std::string& word) {
  const CommandNode* found = nullptr;
  root.ForEachChild([&](const CommandNode& child) {
    if (child.IsLinePrefix() && word.starts_with(child.Name())) {
      found = &child;
    }
    return found != nullptr;
  });
  return found;
}

// File names in the folder part of `prefix` that start with its last part; folders end in "/".
void OfferFiles(Completion& completion, const std::string& prefix) {
  // For example, "src/ma" reads folder "src/" for names starting "ma"; a prefix without a slash
  // reads ".".
  const std::size_t slash = prefix.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : prefix.substr(0, slash + 1);
  const std::string start = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
  std::error_code error;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
  // An error opening or stepping the folder ends the list quietly with what was found so far.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    // Hidden names are offered only when the typed part itself starts with a dot.
    if (!name.starts_with(start) || (name[0] == '.' && !start.starts_with("."))) {
      continue;
    }
    const std::string path = folder + name;
    std::error_code kindError;
    // When the kind cannot be read, kindError is set, false comes back and the entry is offered as
    // a plain file.
    const bool isFolder = entries->is_directory(kindError);  // through a symbolic link
    completion.candidates.push_back(isFolder ? path + "/" : path);
    completion.listed.push_back(isFolder ? name + "/" : name);
  }
}

}  // namespace

// Keeps a reference only, so the registry must outlive this completer.
CommandCompleter::CommandCompleter(const CommandRegistry& registry) : registry_(registry) {}

Completion CommandCompleter::Complete(const std::string& text) const {
  Completion completion;
  const std::size_t lastSpace = text.rfind(' ');
  completion.wordStart = lastSpace == std::string::npos ? 0 : lastSpace + 1;
  const std::string word = text.substr(completion.wordStart);
  const std::vector<std::string> before = SplitWords(text.substr(0, completion.wordStart));

  const CommandNode* node = &registry_.Root();
  // Only a line that starts with a line prefix goes to its command, as the shell routes it.
  const CommandNode* prefix =
      completion.wordStart == 0 ? LinePrefixOf(*node, word) : nullptr;
  if (prefix != nullptr) {
    if (prefix->FollowingWords()) {
      // For "server:he", the word to replace starts after "server:", and only following words
      // starting "he" are offered.
      completion.wordStart += prefix->Name().size();
      for (const std::string& name : prefix->FollowingWords()()) {
        Offer(completion, name, word.substr(prefix->Name().size()));
      }
    }
    Finish(completion);
    return completion;
  }
  if (before.empty()) {
    OfferChildren(completion, *node, word);
  } else if (before.front() == "help") {
    // help takes the path of names of a group or command.
    for (auto name = before.begin() + 1; name != before.end() && node != nullptr; ++name) {
      node = node->FindChild(*name);
    }
    if (node != nullptr && !node->IsCommand()) {
      OfferChildren(completion, *node, word, true);
    }
  } else {
    std::size_t arguments = 0;
    bool optionsAllowed = true;
    for (const std::string& name : before) {
      if (!node->IsCommand()) {
        node = node->FindChild(name);
        if (node == nullptr) {
          // A word that names no child of a group means the line leads nowhere, so nothing is
          // offered.
          return completion;
        }
        continue;
      }
      if (optionsAllowed && name[0] == '-') {
        // "--" ends the options and is not counted. Once an argument has been seen, later words
        // starting with "-" count as arguments too. For example, "-v -- -3" counts one argument.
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
  const auto continues = [this, &before](const std::string& candidate) {
    const CommandNode* named = before.empty() ? registry_.Root().FindChild(candidate) : nullptr;
    return candidate.ends_with("/") || (named != nullptr && named->IsLinePrefix());
  };
  // For example, "serv" whose only candidate is the line prefix "server:" gets no space, so the
  // rest can be typed straight after it.
  completion.ends = completion.candidates.size() != 1 || !continues(completion.candidates[0]);
  return completion;
}

// For example, {"start", "stop", "status"} gives "st"; no candidates give an empty text.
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
