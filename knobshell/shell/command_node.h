#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "knobshell/shell/command_result.h"
#include "knobshell/shell/command_syntax.h"

namespace Knobshell {

class CommandRegistry;

// A command's code: reads the registry's arguments, may assign or append to the output text the
// shell prints afterwards, and returns the outcome. Whatever it captures lives as long as the tree.
using CommandHandler = std::function<CommandResult(CommandRegistry& registry, std::string& output)>;

// One node of the command tree. A node without children is a command; one with children is a
// group. A parent owns its children.
class CommandNode {
 public:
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

  bool IsCommand() const { return children_.empty(); }
  const std::string& Name() const { return name_; }
  const std::string& Usage() const { return usage_; }
  const CommandHandler& Handler() const { return handler_; }

 private:
  std::string name_;
  std::string usage_;
  CommandHandler handler_;
  CommandSyntax syntax_;
  std::unordered_map<std::string, std::unique_ptr<CommandNode>> children_;
};

}  // namespace Knobshell
