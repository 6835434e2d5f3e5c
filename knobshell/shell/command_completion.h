#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Knobshell {

class CommandRegistry;

// What Tab can put in place of the word before the cursor.
struct Completion {
  std::size_t wordStart = 0;            // where that word begins in the text before the cursor
  std::vector<std::string> candidates;  // whole words that fit, sorted, without duplicates
  std::vector<std::string> listed;      // the same, as a list shows them (with their meaning)
  // Whether a unique candidate is a whole word, to be followed by a space (a folder, or a line
  // prefix such as "server:", is followed by more of the same word).
  bool ends = true;
};

// Completes command lines from the command tree itself: group and command names, the words a
// command's parameters allow, file names where a parameter is a path, help with the path of
// names after it, and after a line prefix ("server:") the words that prefix's node offers.
class CommandCompleter {
 public:
  explicit CommandCompleter(const CommandRegistry& registry);

  // `text` is the line up to the cursor.
  Completion Complete(const std::string& text) const;

 private:
  const CommandRegistry& registry_;
};

// The longest text every candidate starts with.
std::string CommonPrefix(const std::vector<std::string>& candidates);

}  // namespace Knobshell
