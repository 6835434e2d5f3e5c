#pragma once

#include <string>

namespace Knobshell {

class CommandInput;
class ShellOutput;

// The shell's prompt; it is the same whether or not the line can be edited.
inline constexpr const char* kPrompt = "=> ";

// Where the shell's command lines come from, one at a time after the prompt: a plain stream (a
// command file, a pipe, or a terminal when editing is off) or the line editor.
class LineSource {
 public:
  enum class Read {
    Line,    // `line` holds the next line; its line feed may still end it
    End,     // the end of the input, or the user asked to leave: ends the shell as `exit` does
    Failed,  // the input could not be read any further
  };

  virtual ~LineSource() = default;
  // Shows the prompt and reads the next line.
  virtual Read ReadLine(std::string& line) = 0;
};

// Prints the prompt to the shell's output and reads the line from `input`.
class PromptedInput final : public LineSource {
 public:
  PromptedInput(CommandInput& input, ShellOutput& output) : input_(input), output_(output) {}
  Read ReadLine(std::string& line) override;

 private:
  CommandInput& input_;
  ShellOutput& output_;
};

}  // namespace Knobshell
