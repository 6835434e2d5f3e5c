/*
 * Builds the command tree: each node owns its children in a hash map keyed by name, Add creates
 * and inserts a child, FindChild looks one up, and ForEachChild walks them until the visitor asks
 * to stop.
 */
#include "knobshell/shell/command_node.h"

#include <utility>

namespace Knobshell {

namespace {
constexpr std::size_t kInitialBuckets = 8;
}

CommandNode::CommandNode(std::string name, std::string usage, CommandHandler handler)
    : name_(std::move(name)), usage_(std::move(usage)), handler_(std::move(handler)),
      children_(kInitialBuckets) {
  children_.max_load_factor(1.0f);
}

CommandNode& CommandNode::Add(std::string name, std::string usage, CommandHandler handler) {
  // `name` is copied here, not moved, because it is moved into the map key below.
  auto child = std::make_unique<CommandNode>(name, std::move(usage), std::move(handler));
  CommandNode& added = *child;
  // insert_or_assign destroys an earlier child of the same name, with its subtree.
  children_.insert_or_assign(std::move(name), std::move(child));
  return added;
}

const CommandNode* CommandNode::FindChild(const std::string& name) const {
  auto found = children_.find(name);
  return found == children_.end() ? nullptr : found->second.get();
}

void CommandNode::ForEachChild(const std::function<bool(const CommandNode&)>& visitor) const {
  for (const auto& [name, child] : children_) {
    if (visitor(*child)) {
      return;
    }
  }
}

}  // namespace Knobshell
