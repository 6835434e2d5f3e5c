#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "knobshell/shell/command_result.h"
#include "knobshell/shell/command_syntax.h"

namespace Knobshell {

class CommandRegistry;

// A command's code: reads the registry's arguments, may assign or append to the output text the
// shell prints afterwards, and returns the outcome. Whatever it captures lives as long as the tree.
using CommandHandler = std::function<CommandResult(CommandRegistry& registry, std::string& output)>;

// One node of the command tree. A node without children is a command; one with children is a
// group. A parent owns its children.
//
// A top-level command may instead be a line prefix ("server:"): it takes every line that begins
// with its name, spaces and all, and its handler reads the rest of that line as it was typed.
class CommandNode {
 public:
  // Where the node is shown. Every node is found when a line names it; the shell's own words are
  // left out of help's list, which lists the command groups as they always were.
  enum class Listing {
    Everywhere,  // help lists it and Tab offers it
    TabOnly,     // Tab offers it; help's list does not
    Nowhere,     // found when named, never offered (a word switched off for this run)
  };

  CommandNode(std::string name, std::string usage, CommandHandler handler);
  CommandNode(const CommandNode&) = delete;
  CommandNode& operator=(const CommandNode&) = delete;

  // Creates the child `name` and returns it, so a group is built by adding it without a handler
  // and then adding its commands to the returned node. A second child of the same name replaces
  // the first, subtree and all.
  CommandNode& Add(std::string name, std::string usage, CommandHandler handler = {});

  // The child with exactly this name (case-sensitive), or null.
  const CommandNode* FindChild(const std::string& name) const;

  // Visits the children in no particular order until the visitor returns true.
  void ForEachChild(const std::function<bool(const CommandNode&)>& visitor) const;

  // What the command takes, for the shell's checks and for Tab; empty unless set.
  void SetSyntax(CommandSyntax syntax) { syntax_ = std::move(syntax); }
  const CommandSyntax& Syntax() const { return syntax_; }

  void SetListing(Listing listing) { listing_ = listing; }
  Listing GetListing() const { return listing_; }

  // Makes this top-level command a line prefix (see above).
  void MakeLinePrefix() { linePrefix_ = true; }
  bool IsLinePrefix() const { return linePrefix_; }

  // For Tab: the words that may follow a line prefix's name; empty function: none.
  void SetFollowingWords(std::function<std::vector<std::string>()> words) {
    followingWords_ = std::move(words);
  }
  const std::function<std::vector<std::string>()>& FollowingWords() const {
    return followingWords_;
  }

  bool IsCommand() const { return children_.empty(); }
  const std::string& Name() const { return name_; }
  const std::string& Usage() const { return usage_; }
  const CommandHandler& Handler() const { return handler_; }

 private:
  std::string name_;
  std::string usage_;
  CommandHandler handler_;
  CommandSyntax syntax_;
  Listing listing_ = Listing::Everywhere;
  bool linePrefix_ = false;
  std::function<std::vector<std::string>()> followingWords_;
  std::unordered_map<std::string, std::unique_ptr<CommandNode>> children_;
};

}  // namespace Knobshell
